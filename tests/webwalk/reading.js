// Walks of what a person reads and how the wizards carry them, by clicks and
// typing only, one scenario a run:
//   pane     advanced mode's task pane says of each object what the tree shows;
//   report   the More Information windows read as a report: every row a name
//            and a value, groups as headed tables, no raw tag, no "=" line;
//   wizards  Back and Cancel of the array choices and the express questions,
//            priorities high to low, the size a new drive became, the home
//            page of a logged-in user and the message of a held controller.
// Usage: node reading.js <base URL> <user> <password> <screenshot folder> <scenario>
'use strict';
const fs = require('fs');
const path = require('path');
const { Walk, run, kWait } = require('./browser');
const { titleShown, clickTo, options, choose } = require('./wizard');

const [base, user, password, shots, scenario] = process.argv.slice(2);
const walk = new Walk('reading ' + scenario, base, shots);
const { frame, framesShown, treeEntries, select } = require('./advanced_frames')(walk);

// The task menu of the controller in the slot.
async function controllerIn(slot) {
  const list = await walk.list();
  const index = await list.evaluate((slot) => option.findIndex((o) => o && o.slot === slot), slot);
  walk.report('the controller in slot ' + slot + ' is listed', index >= 0, 'not listed');
  await walk.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
  return walk.shown('Controller tasks');
}

async function advancedMode(slot) {
  await controllerIn(slot);
  await walk.click('#tasks a[data-link="AV-Mode.htm"]');
  await framesShown();
}

// The More Information window of the selected object: its title, heading and
// report tables, checked as every window is; a screenshot.
async function moreInfo() {
  const [popup] = await Promise.all([
    walk.context.waitForEvent('page'),
    frame('avtasks').click('#tasks a[data-link^="javascript: return OpenMoreInfoWindow"]'),
  ]);
  await popup.waitForURL(/MOREINFO\.htm$/i, { timeout: kWait });
  await popup.waitForLoadState('load');
  const title = await popup.title();
  await walk.readable(popup.mainFrame(), 'the window ' + title);
  const report = await popup.evaluate(() => ({
    title: document.title,
    heading: document.getElementById('title').textContent,
    tables: [...document.querySelectorAll('#rows table')].map((t) => ({
      caption: t.caption ? t.caption.textContent : '',
      rows: [...t.querySelectorAll('tr.entry')].map((r) => [...r.children].map((c) => c.textContent.replace(/\u00a0/g, ' '))),
    })),
    loose: [...document.querySelectorAll('#rows .entry')].filter((e) => !e.closest('table')).length,
  }));
  fs.mkdirSync(shots, { recursive: true });
  await popup.screenshot({ path: path.join(shots, String(++walk.step).padStart(2, '0') + '-' + title.replace(/\W+/g, '_') + '.png'),
    fullPage: true });
  await popup.close();
  walk.report('every row of ' + title + ' is in a table', report.loose === 0 && report.tables.length > 0, JSON.stringify(report));
  for (const table of report.tables) {
    walk.report('the table has a heading in ' + title, table.caption.trim() !== '', JSON.stringify(table));
    for (const row of table.rows)
      walk.report('the row has a name and a value in ' + title, row.length === 2 && row[0].trim() !== '' && row[1].trim() !== '' &&
        !/[a-z]\d/.test(row[0]), JSON.stringify(row));
  }
  return report;
}

// The value of the row named so in the report, or undefined.
function rowValue(report, name) {
  for (const table of report.tables) for (const row of table.rows) if (row[0] === name) return row[1];
  return undefined;
}

// After the login, advanced mode of the controllers in slots 2 and 3, each
// visited with the entries of its trees; then its task menu.
async function eachAdvancedMode(visit) {
  await walk.open(user, password);
  for (const slot of ['2', '3']) {
    await advancedMode(slot);
    await visit(slot, await treeEntries('logical'), await treeEntries('physical'));
    await walk.click('#menu');
    await walk.shown('Controller tasks');
  }
}

const scenarios = {
  // Each kind of object of the tree: the pane's line on logical drives agrees with it.
  async pane() {
    await eachAdvancedMode(async (slot, logical, physical) => {
      for (const entry of logical.concat(physical.filter((e) => e.type === 3).slice(0, 1))) {
        if (entry.type > 3) continue;
        await select(entry.key);
        const line = await frame('avtasks').textContent('#drives');
        // What the tree holds under the entry: logical drives below a controller or an array.
        const below = logical.slice(logical.indexOf(entry) + 1);
        const end = below.findIndex((e) => e.level <= entry.level);
        const drives = (end < 0 ? below : below.slice(0, end)).some((e) => e.type === 2);
        const name = entry.text + ' in slot ' + slot;
        if (entry.type === 0 || entry.type === 1) {
          walk.report('the pane of ' + name + ' agrees with the tree',
            drives ? line.startsWith('Logical drives are configured.') : !line.startsWith('Logical drives are configured.'), line);
        } else {
          walk.report('the pane of ' + name + ' says nothing of logical drives it would hold',
            !/logical drives? (is|are) configured|Nothing is configured/i.test(line), line);
        }
      }
    });
  },

  // The windows of a controller with an accelerator and one with names in the
  // operating system, an array, a logical drive and a physical drive.
  async report() {
    await eachAdvancedMode(async (slot, logical, physical) => {
      for (const entry of [logical.find((e) => e.type === 0), logical.find((e) => e.type === 1),
                           logical.find((e) => e.type === 2), physical.find((e) => e.type === 3)]) {
        await select(entry.key);
        const report = await moreInfo();
        if (entry.type === 0) {
          const delay = rowValue(report, 'Surface scan delay');
          walk.report('the surface scan delay reads as a number and its unit', delay === undefined || /^\d+ \S/.test(delay), delay);
          walk.report('the accelerator is a table of its own in slot ' + slot,
            report.tables.some((t) => t.caption === 'Array accelerator' && t.rows.some((r) => r[0] === 'Present')),
            JSON.stringify(report.tables.map((t) => t.caption)));
          const assigned = report.tables.flatMap((t) => t.rows).find((r) => /physical drives? assigned/i.test(r[0]));
          walk.report('the assignment row reads well', !assigned || assigned[0] === 'All physical drives assigned',
            JSON.stringify(assigned));
          const names = report.tables.find((t) => t.rows.some((r) => /^Logical drive \d+$/.test(r[0])));
          if (slot === '3') {
            walk.report('the names in the operating system are a headed table with one row a drive',
              names !== undefined && names.caption === 'Logical drives in the operating system' &&
              names.rows.some((r) => r[0] === 'Logical drive 1' && r[1] === '/dev/ida/c0d0'), JSON.stringify(report.tables));
          }
        }
        if (entry.type === 2) {
          walk.report('the logical drive\'s heading', /^Logical drive \d+$/.test(report.heading), report.heading);
          walk.report('the logical drive\'s own table is headed by it',
            report.tables.some((t) => t.caption === report.heading && t.rows.some((r) => r[0] === 'Fault tolerance')),
            JSON.stringify(report.tables.map((t) => t.caption)));
        }
      }
    });
  },

  async wizards() {
    await walk.open(user, password);
    await walk.page.goto(base + '/');
    const offered = await walk.page.$$eval('li:not([hidden]) a', (as) => as.map((a) => a.id));
    walk.report('the home page of a logged-in user offers no login', !offered.includes('login') && offered.includes('logout'),
      JSON.stringify(offered));
    await walk.screenshot('home');
    await walk.top('#application');

    // The array choices of spare management and array deletion: Back to their first page, Cancel to the task list.
    await controllerIn('2');
    await walk.click('#tasks a[data-link="UB-00.htm"]');
    await walk.shown('Assisted tasks');
    for (const [first, title, choice, start] of [['AM-SM-00.htm', 'Spare management', 'Spare array', 'Spare management'],
                                                 ['AM-DA-00.htm', 'Delete array', 'Array to delete', 'Delete array']]) {
      for (const [button, after] of [['#back', start], ['#cancel', 'Assisted tasks']]) {
        await walk.follow('tasks', first);
        await walk.shown(title);
        await walk.click('#next');
        const work = await walk.shown(choice);
        const links = await work.$$eval('a', (as) => as.map((a) => a.id));
        walk.report(choice + ' offers Back, Next and Cancel', ['back', 'next', 'cancel'].every((id) => links.includes(id)),
          JSON.stringify(links));
        if (!links.includes(button.slice(1))) continue;
        await walk.click(button);
        await walk.shown(after);
        if (after !== 'Assisted tasks') {
          await walk.click('#cancel');
          await walk.shown('Assisted tasks');
        }
      }
    }

    // The expand priority of the assisted settings, high to low, its ids as they were.
    await walk.follow('tasks', 'UB-CS-00.htm');
    await walk.shown('Controller settings');
    let title = await clickTo(walk, '#next', ['Controller settings - expand priority']);
    await walk.shown(title);
    const assisted = await options(walk);
    walk.report('the assisted priorities read high to low', JSON.stringify(assisted.values) === '["HIGH","MEDIUM","LOW"]',
      JSON.stringify(assisted.values));
    await walk.click('#cancel');
    await walk.shown('Assisted tasks');

    // The size a new logical drive became.
    await walk.follow('tasks', 'UB-CD-00.htm');
    await walk.shown('Create logical drive');
    const steps = ['Create logical drive - free space', 'Create logical drive - RAID level', 'Create logical drive - stripe size',
                   'Create logical drive - maximum boot', 'Create logical drive - size'];
    title = await clickTo(walk, '#next', steps);
    while (title !== 'Create logical drive - size') {
      await walk.shown(title);
      if (title === 'Create logical drive - RAID level') await choose(walk, 'RAID0');
      title = await clickTo(walk, '#next', steps.slice(steps.indexOf(title) + 1));
    }
    let work = await walk.shown(title);
    const limits = await work.evaluate(() => ({ max: maxSizeMB, min: minSizeBlocks }));
    const typed = Math.min(10000, limits.max);
    await work.fill('#size', String(typed));
    await work.click('#next');
    title = await titleShown(walk, ['Create logical drive - size', 'Create logical drive - array accelerator',
                                                      'Create logical drive - save']);
    work = await walk.shown(title);
    const changed = await work.evaluate(() => ({ text: document.getElementById('changed') ? document.getElementById('changed').textContent : '',
      current: typeof currentSizeMB == 'undefined' ? null : currentSizeMB, field: document.getElementById('size') ? document.getElementById('size').value : '' }));
    walk.report('the size step says what ' + typed + ' MB became', title === 'Create logical drive - size' &&
      changed.text === 'Warning: size change for alignment: ' + typed + ' MB became ' + changed.current + ' MB.' &&
      changed.field === String(changed.current), title + ' ' + JSON.stringify(changed));
    if (title === 'Create logical drive - size') {
      title = await clickTo(walk, '#next', ['Create logical drive - array accelerator', 'Create logical drive - save']);
      await walk.shown(title);
    }
    await walk.click('#cancel');
    await walk.shown('Assisted tasks');

    // The advanced settings list the priorities high to low, their values the choice ids.
    await walk.click('#list');
    await advancedMode('2');
    const tree = await treeEntries('logical');
    await select(tree.find((e) => e.type === 0).key);
    await walk.loaded(() => frame('avtasks').click('#tasks a[data-id="CONTROLLER_SETTINGS"]'));
    work = await walk.shown('Controller settings');
    if (await work.$('#next')) {
      await walk.click('#next');
      work = await walk.shown(await walk.work().title());
    }
    const selects = await work.evaluate(() => ['expand', 'rebuild'].map((id) => {
      const s = document.getElementById(id);
      return s && s.offsetParent !== null ? [...s.options].map((o) => o.value) : null;
    }));
    for (const values of selects.filter((v) => v !== null))
      walk.report('the advanced priorities read high to low', JSON.stringify(values) === '["HIGH","MEDIUM","LOW"]', JSON.stringify(values));

    // The express questions of a controller without a configuration: Back and Cancel.
    await walk.list();
    for (const slot of ['4', '3']) {
      const menu = await controllerIn(slot);
      const links = await menu.$$eval('#tasks a', (as) => as.map((a) => a.getAttribute('data-link')));
      const start = links.includes('LB-00.htm') ? 'LB-00.htm' : 'LB-CC00.htm';
      await walk.follow('tasks', start);
      await walk.shown(start === 'LB-00.htm' ? 'Arrays' : await walk.work().title());
      work = await walk.clickThrough('#next');
      const question = await work.title();
      await walk.shown(question);
      const ids = await work.$$eval('a', (as) => as.map((a) => a.id));
      walk.report(question + ' offers Back and Cancel', ids.includes('back') && ids.includes('cancel'), JSON.stringify(ids));
      if (ids.includes('back')) {
        await walk.click('#back');
        await walk.shown(await walk.work().title());
        await walk.clickThrough('#next');
        await walk.shown(question);
      }
      if (ids.includes('cancel')) {
        await walk.click('#cancel');
        await walk.shown('Controller tasks');
      }
      await walk.list();
      if (start === 'LB-00.htm') break;
    }

    // A second login finds the controller held; the message says by whom it can be.
    await controllerIn('2');
    const other = new Walk('reading other', base, shots + '/other');
    try {
      await other.open(user, password);
      const list = await other.list();
      const index = await list.evaluate(() => option.findIndex((o) => o && o.slot === '2'));
      await other.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
      const error = await other.shown('CriticalError', { errorPage: true });
      const message = await error.textContent('#message');
      walk.report('the held controller\'s message says who may hold it', /another user, or you in another browser or login/.test(message),
        message);
    } finally {
      walk.failures += other.failures;
      await other.close();
    }
  },
};

run(walk, async () => {
  if (!scenarios[scenario]) throw new Error('no scenario ' + scenario);
  await scenarios[scenario]();
});
