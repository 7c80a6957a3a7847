// The walks of advanced mode in headless Chromium: the tree and the tasks of
// each kind of object with its More Information window ("mode"), the
// one-page forms of creating, setting and migrating ("create", "settings",
// "migrate"), two changes of one settings form ("settings-accelerator"), one
// change of the ida controller's form ("settings-ida"), the extension and the accelerators through their advanced pages
// ("extend", "accelerator"), and the four actions of the task links, each cancelled and then
// confirmed ("delete-ldrive", "remove-spares", "delete-array", "clear").
// Writes what the pages showed and chose as JSON for the check against the
// read-back.
// Usage: node advanced.js <base URL> <user> <password> <screenshot folder> <result file> <scenario>
'use strict';
const fs = require('fs');
const path = require('path');
const { Walk, run, kWait } = require('./browser');
const { until } = require('./wizard');

const [base, user, password, shots, resultFile, scenario] = process.argv.slice(2);
const walk = new Walk('advanced-' + scenario, base, shots);
const result = { scenario };
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const { frame, reloaded, framesShown, treeEntries, tasksShown, select, save } = require('./advanced_frames')(walk);

// Answers the confirmations of the actions as the walk says.
let confirmAnswer = false;
const asked = [];

// From the login to advanced mode of the controller in the slot (the first CISS controller's by default).
async function enterAdvancedMode(slot = '2') {
  await walk.open(user, password);
  walk.page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    return confirmAnswer ? dialog.accept() : dialog.dismiss();
  });
  // Slot 2: the CISS controller with its two arrays, a free drive and a failed one.
  const choices = await walk.list();
  const index = await choices.evaluate((wanted) => option.findIndex((o) => o && o.slot === wanted), slot);
  walk.report('the controller in slot ' + slot + ' is listed', index >= 0, String(index));
  result.controller = index + 1;
  await walk.loaded(async () => (await choices.$$('#controllers .entry a'))[index].click());
  await walk.shown('Controller tasks');
  await walk.click('#tasks a[data-link="AV-Mode.htm"]');
  await framesShown();
}


// Waits until the work frame shows the page with the title, then checks it.
async function workShows(title) {
  if (!await until(walk, title)) throw new Error('no ' + title + ' page');
  return walk.shown(title);
}

// Opens the task's page in place of advanced mode.
async function openTask(id, title) {
  await walk.loaded(() => frame('avtasks').click('#tasks a[data-id="' + id + '"]'));
  return walk.shown(title);
}


// After a form: advanced mode again, its tree read anew.
async function backInAdvancedMode() {
  await framesShown();
  return treeEntries('logical');
}

const scenarios = {
  // The controller, an array, a logical drive and a physical drive, each with its tasks and its window.
  async mode() {
    await enterAdvancedMode();
    const logical = await treeEntries('logical');
    const physical = await treeEntries('physical');
    const picks = [logical.find((e) => e.type === 0), logical.find((e) => e.type === 1),
                   logical.find((e) => e.type === 2), physical.find((e) => e.type === 3)];
    result.selected = [];
    for (const pick of picks) {
      walk.report('the tree holds an entry of kind ' + picks.indexOf(pick), pick !== undefined, JSON.stringify(logical));
      if (!pick) continue;
      const shown = await select(pick.key);
      const [popup] = await Promise.all([
        walk.context.waitForEvent('page'),
        frame('avtasks').click('#tasks a[data-link^="javascript: return OpenMoreInfoWindow"]'),
      ]);
      await popup.waitForURL(/MOREINFO\.htm$/i, { timeout: kWait });
      await popup.waitForLoadState('load');
      const info = await popup.evaluate(() => ({ title: document.title, focus: focusTag, rows: document.querySelectorAll('#rows .entry').length,
        text: document.body.textContent }));
      walk.report('no page-text tag in the More Information window', !info.text.includes('PX_TAG_'), info.text.slice(0, 300));
      delete info.text;
      // Its focus tag names the controller of the image.
      const kind = ['More information for ', 'More information for Array', 'More information for Logical drive',
                    'More information for Physical drive at'][pick.type];
      walk.report('More Information for ' + pick.key, info.title.startsWith(kind) && info.rows > 0 &&
        pick.key.startsWith(info.focus), JSON.stringify(info));
      fs.mkdirSync(shots, { recursive: true });
      await popup.screenshot({ path: path.join(shots, String(++walk.step).padStart(2, '0') + '-More_information.png') });
      await popup.close();
      result.selected.push({ type: pick.type, key: pick.key, tree: pick.text, ...shown, info });
    }
    await walk.click('#menu');
    await walk.shown('Controller tasks');
  },

  async create() {
    await enterAdvancedMode();
    const before = await treeEntries('logical');
    const array = before.find((e) => e.type === 1);
    const tasks = await select(array.key);
    walk.report('the array offers a new logical drive', tasks.tasks.some((t) => t.id === 'CREATE_LDRIVE'), JSON.stringify(tasks));
    await openTask('CREATE_LDRIVE', 'Create logical drive');
    // The new drive's page passes on to the form by itself.
    await walk.click('#next');
    const form = await workShows('Create logical drive settings');
    const offered = await form.evaluate(() => ({
      raids: Object.keys(raidStringTable), selectedRaid, hasStripeSize, hasMaxBoot, hasAccelerator, selectedMaxBoot,
      sizeTable: JSON.parse(JSON.stringify(sizeTable, (k, v) => (Array.isArray(v) ? Object.assign({}, v) : v))),
    }));
    // Another RAID level than the first offered where there is one, its largest
    // stripe, maximum boot on, the accelerator off, a size inside the limits.
    const raid = offered.raids.find((r) => r !== offered.selectedRaid && offered.sizeTable[r]) || offered.selectedRaid;
    await form.selectOption('#raid', raid);
    let stripe = '';
    if (offered.hasStripeSize) {
      stripe = Object.keys(offered.sizeTable[raid]).sort((a, b) => Number(b) - Number(a))[0];
      await form.selectOption('#stripe', stripe);
    }
    const maxBoot = offered.hasMaxBoot ? 'ENABLE' : offered.selectedMaxBoot;
    if (offered.hasMaxBoot) await form.selectOption('#maxBoot', maxBoot);
    if (offered.hasAccelerator) await form.selectOption('#cache', 'DISABLE');
    const limits = (offered.hasStripeSize ? offered.sizeTable[raid][stripe] : offered.sizeTable[raid])[maxBoot];
    const sizeMB = Math.max(limits.minSizeMB, Math.min(limits.maxSizeMB, 3000));
    await form.fill('#size', String(sizeMB));
    await walk.shown('Create logical drive settings');
    Object.assign(result, { array: array.key, raid, stripe, maxBoot, accelerator: offered.hasAccelerator ? 0 : 1, sizeMB, limits });
    await walk.click('#create');
    const after = await backInAdvancedMode();
    walk.report('the tree shows one logical drive more',
      after.filter((e) => e.type === 2).length === before.filter((e) => e.type === 2).length + 1, JSON.stringify(after));
    await save();
  },

  async settings() {
    await enterAdvancedMode();
    const controller = (await treeEntries('logical')).find((e) => e.type === 0);
    await select(controller.key);
    await openTask('CONTROLLER_SETTINGS', 'Controller settings');
    const form = await walk.click('#next');
    await walk.shown('Controller settings form');
    const offered = await form.evaluate(() => ({
      rebuild: Object.keys(rebuildStringTable), selectedRebuildPriority,
      ratios: [...document.querySelectorAll('#ratio option')].map((o) => o.value), ratio: document.getElementById('ratio').value,
      caches: [...document.querySelectorAll('#caches input')].map((i) => ({ key: i.value, checked: i.checked })),
      delay: surfaceScanDelay, min: minSurfaceScanDelay, max: maxSurfaceScanDelay,
    }));
    const rebuild = offered.rebuild.find((r) => r !== offered.selectedRebuildPriority);
    await form.selectOption('#rebuild', rebuild);
    // A ratio that gives the cache to both reads and writes where there is one.
    const others = offered.ratios.filter((r) => r !== offered.ratio);
    const ratio = others.find((r) => r === "75P25") || others.find((r) => !/^0P|P0$/.test(r)) || others[0];
    if (ratio) await form.selectOption('#ratio', ratio);
    const off = offered.caches.find((c) => c.checked);
    if (off) await form.uncheck('#caches input[value="' + off.key + '"]');
    await form.fill('#delay', '15');
    await walk.shown('Controller settings form');
    Object.assign(result, { offered, rebuild, ratio: ratio || offered.ratio, cacheOff: off ? off.key : null, delay: 15 });
    walk.report('another ratio is offered', ratio !== undefined, JSON.stringify(offered.ratios));
    walk.report('a logical drive has its accelerator on', off !== undefined, JSON.stringify(offered.caches));
    await walk.click('#apply');
    await backInAdvancedMode();
    await save();
  },

  // One form with two changes on a controller whose accelerators are all off
  // (turned off and saved first): another expand priority and one logical
  // drive's accelerator ticked.
  async 'settings-accelerator'() {
    await enterAdvancedMode();
    const controller = (await treeEntries('logical')).find((e) => e.type === 0);
    await select(controller.key);
    await openTask('CONTROLLER_SETTINGS', 'Controller settings');
    let form = await walk.click('#next');
    await walk.shown('Controller settings form');
    const on = await form.$$eval('#caches input', (inputs) => inputs.filter((i) => i.checked).map((i) => i.value));
    for (const key of on) await form.uncheck('#caches input[value="' + key + '"]');
    await walk.click('#apply');
    await backInAdvancedMode();
    await save();
    await walk.loaded(() => walk.work().click('#back'));
    await framesShown();
    await select(controller.key);
    await openTask('CONTROLLER_SETTINGS', 'Controller settings');
    form = await walk.click('#next');
    await walk.shown('Controller settings form');
    const offered = await form.evaluate(() => ({
      expand: [...document.querySelectorAll('#expand option')].map((o) => o.value), selectedExpandPriority,
      caches: [...document.querySelectorAll('#caches input')].map((i) => ({ key: i.value, checked: i.checked })),
    }));
    const expand = offered.expand.find((e) => e !== offered.selectedExpandPriority);
    walk.report('another expand priority is offered', expand !== undefined, JSON.stringify(offered));
    walk.report('every accelerator is off', offered.caches.length > 0 && offered.caches.every((c) => !c.checked),
      JSON.stringify(offered.caches));
    await form.selectOption('#expand', expand);
    await form.check('#caches input[value="' + offered.caches[0].key + '"]');
    await walk.shown('Controller settings form');
    Object.assign(result, { offered, expand, cacheOn: offered.caches[0].key, cachesOff: on });
    await walk.click('#apply');
    await backInAdvancedMode();
    await save();
  },

  // The ida controller, whose cache cannot be used: its form offers the ratio
  // it holds, Apply with nothing changed leaves nothing to save, and another
  // expand priority is the one change saved.
  async 'settings-ida'() {
    await enterAdvancedMode('3');
    const controller = (await treeEntries('logical')).find((e) => e.type === 0);
    const openForm = async () => {
      await select(controller.key);
      await openTask('CONTROLLER_SETTINGS', 'Controller settings');
      const form = await walk.click('#next');
      await walk.shown('Controller settings form');
      return form;
    };
    let form = await openForm();
    const offered = await form.evaluate(() => ({
      ratios: [...document.querySelectorAll('#ratio option')].map((o) => o.value), ratio: document.getElementById('ratio').value,
      expand: [...document.querySelectorAll('#expand option')].map((o) => o.value), selectedExpandPriority,
    }));
    await walk.click('#apply');
    await backInAdvancedMode();
    result.savableUnchanged = (await tasksShown()).canSave;
    walk.report('Apply with nothing changed leaves nothing to save', !result.savableUnchanged, 'a change to save');
    form = await openForm();
    const expand = offered.expand.find((e) => e !== offered.selectedExpandPriority);
    walk.report('another expand priority is offered', expand !== undefined, JSON.stringify(offered));
    await form.selectOption('#expand', expand);
    await walk.shown('Controller settings form');
    Object.assign(result, { offered, expand });
    await walk.click('#apply');
    await backInAdvancedMode();
    await save();
  },
  // The settings form as a fresh daemon shows it, after "settings" saved.
  async 'settings-reread'() {
    await enterAdvancedMode();
    const controller = (await treeEntries('logical')).find((e) => e.type === 0);
    await select(controller.key);
    await openTask('CONTROLLER_SETTINGS', 'Controller settings');
    const form = await walk.click('#next');
    await walk.shown('Controller settings form');
    Object.assign(result, await form.evaluate(() => ({ ratio: document.getElementById('ratio').value,
      rebuild: selectedRebuildPriority, delay: surfaceScanDelay })));
  },

  // The assisted walk's extension: the RAID 5 drive grows by 1024 MB.
  async extend() {
    await enterAdvancedMode();
    const drive = (await treeEntries('logical')).find((e) => e.type === 2);
    await select(drive.key);
    await openTask('EXTEND_LDRIVE', 'Extend logical drive');
    const form = await walk.click('#next');
    await walk.shown('Extend logical drive size');
    const limits = await form.evaluate(() => ({ currentSizeMB, maxSizeMB }));
    walk.report('the drive can grow by 1024 MB', limits.maxSizeMB >= limits.currentSizeMB + 1024, JSON.stringify(limits));
    const sizeMB = limits.currentSizeMB + 1024;
    await form.fill('#size', String(sizeMB));
    await walk.shown('Extend logical drive size');
    Object.assign(result, { drive: drive.key, limits, sizeMB });
    await walk.click('#next');
    await backInAdvancedMode();
    await save();
  },

  // The assisted walk's accelerator step: one logical drive's accelerator off.
  async accelerator() {
    await enterAdvancedMode();
    const controller = (await treeEntries('logical')).find((e) => e.type === 0);
    await select(controller.key);
    await openTask('LDRIVE_ACCELERATOR_SETTINGS', 'Array accelerator settings');
    const form = await walk.click('#next');
    await walk.shown('Array accelerator of each logical drive');
    const boxes = await form.$$eval('#drives input', (inputs) => inputs.map((i) => ({ key: i.value, checked: i.checked })));
    const off = boxes.find((b) => b.checked);
    walk.report('a logical drive has its accelerator on', off !== undefined, JSON.stringify(boxes));
    await form.uncheck('#drives input[value="' + off.key + '"]');
    await walk.shown('Array accelerator of each logical drive');
    Object.assign(result, { boxes, cacheOff: off.key });
    await walk.click('#apply');
    await backInAdvancedMode();
    await save();
  },

  async migrate() {
    await enterAdvancedMode();
    const drive = (await treeEntries('logical')).find((e) => e.type === 2);
    await select(drive.key);
    await openTask('MIGRATE_LDRIVE', 'Migrate RAID/stripe size');
    const form = await walk.click('#next');
    await walk.shown('Migrate RAID/stripe size settings');
    const offered = await form.evaluate(() => {
      const pairs = [];
      for (const raid in raidStripeTable) for (const stripe in raidStripeTable[raid]) pairs.push([raid, stripe]);
      return { pairs, selectedRaid, selectedStripe };
    });
    // Another level where one is offered, else another stripe size.
    const pair = offered.pairs.find((p) => p[0] !== offered.selectedRaid) ||
                 offered.pairs.find((p) => p[1] !== String(offered.selectedStripe));
    walk.report('another RAID and stripe pair', pair !== undefined, JSON.stringify(offered));
    await form.selectOption('#raid', pair[0]);
    await form.selectOption('#stripe', pair[1]);
    await walk.shown('Migrate RAID/stripe size settings');
    Object.assign(result, { drive: drive.key, offered, raid: pair[0], stripe: pair[1] });
    await walk.click('#migrate');
    await backInAdvancedMode();
    await save();
  },
};

// The array tasks through their advanced pages, as phases of the array
// management walk (arrays_walk.sh runs them and checks the read-back).
async function boxes(work, id) {
  return work.$$eval('#' + id + ' input', (inputs) => inputs.map((i) => ({ key: i.value, checked: i.checked })));
}

// Opens the task of the selected object by its link; a task of the other
// spare model is not listed and opens by its first page, as its link would.
async function openLink(link, title, offered = true) {
  const links = (await tasksShown()).tasks.map((t) => t.link);
  walk.report('the tasks ' + (offered ? 'offer ' : 'do not offer ') + link, links.includes(link) === offered, JSON.stringify(links));
  await walk.loaded(() => (offered ? frame('avtasks').click('#tasks a[data-link="' + link + '"]')
    : frame('avtasks').evaluate((page) => PostStep('AV-00', page, {}, 'work'), link)));
  return walk.shown(title);
}

// The first array of the tree selected.
async function firstArray() {
  const array = (await treeEntries('logical')).find((e) => e.type === 1);
  await select(array.key);
  return array;
}

// The selected array's spares: the first candidate added, or every spare dropped.
async function spares(prefix, title, offered, add) {
  await enterAdvancedMode();
  await firstArray();
  await openLink(prefix + '-00.htm', title, offered);
  const work = await walk.click('#next');
  await walk.shown(title + ' - spares');
  const list = await boxes(work, 'spares');
  const chosen = list.filter((b) => b.checked);
  walk.report(add ? 'no spare yet' : 'one spare to drop', chosen.length === (add ? 0 : 1) && list.length > 0, JSON.stringify(list));
  if (add) await work.check('#spares input[value="' + list[0].key + '"]');
  else await work.uncheck('#spares input[value="' + chosen[0].key + '"]');
  await walk.shown(title + ' - spares');
  await walk.click('#apply');
  await backInAdvancedMode();
  await save();
}

Object.assign(scenarios, {
  // A new array of two free drives, a spare, then its RAID 1+0 logical drive.
  async 'create-sm'() {
    await enterAdvancedMode();
    const before = await treeEntries('logical');
    await select(before.find((e) => e.type === 0).key);
    await openLink('AV-CA-00.htm', 'Create array');
    await walk.click('#next');
    let work = await workShows('Create array drives');
    const drives = await boxes(work, 'drives');
    walk.report('free drives offered, none chosen', drives.length === 5 && !drives.some((b) => b.checked), JSON.stringify(drives));
    await work.click('#create');
    walk.report('no drive chosen is refused', (await work.textContent('#message')).includes('at least one'), 'posted');
    for (const b of drives.slice(0, 2)) await work.check('#drives input[value="' + b.key + '"]');
    await walk.shown('Create array drives');
    await walk.click('#create');
    const after = await backInAdvancedMode();
    const array = after.find((e) => e.type === 1 && !before.some((b) => b.key === e.key));
    walk.report('the tree shows the new array', array !== undefined, JSON.stringify(after));
    await select(array.key);
    await openLink('AV-SM-00.htm', 'Spare management');
    work = await walk.click('#next');
    await walk.shown('Spare management - spares');
    const list = await boxes(work, 'spares');
    walk.report('the other free drives offered as spares', list.length === 3, JSON.stringify(list));
    await work.check('#spares input[value="' + list[0].key + '"]');
    await walk.click('#apply');
    await backInAdvancedMode();
    await select(array.key);
    await openLink('AV-CD-00.htm', 'Create logical drive');
    await walk.click('#next');
    const form = await workShows('Create logical drive settings');
    walk.report('RAID 1+0 is offered', await form.evaluate(() => 'RAID01' in raidStringTable && 'RAID01' in sizeTable),
      await form.evaluate(() => JSON.stringify(Object.keys(raidStringTable))));
    await form.selectOption('#raid', 'RAID01');
    await walk.shown('Create logical drive settings');
    await walk.click('#create');
    await backInAdvancedMode();
    await save();
  },
  // The first array grows by the first free drive.
  async expand() {
    await enterAdvancedMode();
    await firstArray();
    await openLink('AV-EA-00.htm', 'Expand array');
    const work = await walk.click('#next');
    await walk.shown('Expansion drives');
    const drives = await boxes(work, 'drives');
    walk.report('five free drives offered', drives.length === 5, JSON.stringify(drives));
    await work.check('#drives input[value="' + drives[0].key + '"]');
    await walk.click('#next');
    await walk.shown('Expansion migration');
    const summary = await walk.click('#next');
    await walk.shown('Expansion summary');
    walk.report('one drive to add', (await summary.$$('#drives .entry')).length === 1, 'not one');
    await walk.click('#next');
    await backInAdvancedMode();
    await save();
  },
  'spare-add': () => spares('AV-SM', 'Spare management', true, true),
  'spare-drop': () => spares('AV-SM', 'Spare management', true, false),
  'assign': () => spares('AV-AS', 'Assign spare', false, true),
  // The removal of every spare of the first array, as its task link runs it.
  async remove() {
    await enterAdvancedMode();
    await firstArray();
    confirmAnswer = true;
    await reloaded('avtasks', 'Advanced tasks', () => frame('avtasks').evaluate(() => { AdvancedRemoveSpareArray(); }));
    await framesShown();
    await save();
  },
});

// The actions: the object they act on, the task id of their link.
const actions = {
  'delete-ldrive': { id: 'DELETE_LDRIVE', pick: (entries) => entries.filter((e) => e.type === 2).pop() },
  'remove-spares': { id: 'DROP_SPARE', pick: (entries) => entries.find((e) => e.type === 1) },
  'delete-array': { id: 'DELETE_ARRAY', pick: (entries) => entries.filter((e) => e.type === 1).pop() },
  'clear': { id: 'CLEAR_CONFIG', pick: (entries) => entries.find((e) => e.type === 0) },
};

// An action cancelled changes nothing and posts nothing; confirmed, it posts
// its command and the tasks and the tree come back.
async function action(which) {
  const { id, pick } = actions[which];
  await enterAdvancedMode();
  if (which === 'remove-spares') {
    // The example's arrays have no spare: the first unassigned drive becomes one, saved.
    // The first unassigned drive the array takes as its spare.
    const array = (await treeEntries('logical')).find((e) => e.type === 1);
    const stamp = await frame('avtasks').evaluate(() => userTag);
    const unassigned = (await treeEntries('physical')).filter((e) => (e.type === 3 || e.type === 6) && !/ARY/.test(e.key));
    for (const drive of unassigned) {
      await walk.post('/SBX-QN/SBX-AV-MAIN.htm', { SOURCE: 'AV-AS-01', FOCUS: array.key, TAG: stamp, ADD_SPARE: '*' + drive.key });
      await framesShown();
      // A drive the array takes changes the image; one it refuses changes nothing.
      if ((await select(array.key)).canSave) {
        result.spare = drive.key;
        break;
      }
    }
    walk.report('an unassigned drive became a spare', result.spare !== undefined, JSON.stringify(unassigned));
    await save();
    await walk.click('#back');
    await framesShown();
  }
  const before = await treeEntries('logical');
  const target = pick(before);
  const shown = await select(target.key);
  // A family with spare management lists that task instead of the removal:
  // the removal then runs as its link would run it.
  const offered = shown.tasks.some((t) => t.id === id);
  result.offered = offered;
  walk.report('the ' + which + ' action is offered', offered || (which === 'remove-spares' &&
    shown.tasks.some((t) => t.id === 'SPARE_MANAGEMENT')), JSON.stringify(shown));
  const runAction = () => (offered ? frame('avtasks').click('#tasks a[data-id="' + id + '"]')
    : frame('avtasks').evaluate(() => { AdvancedRemoveSpareArray(); }));

  confirmAnswer = false;
  await frame('avtasks').evaluate(() => { window.walkOldPage = true; });
  await runAction();
  await pause(1500);
  const stayed = await frame('avtasks').evaluate(() => window.walkOldPage === true);
  walk.report('cancelled: the tasks page stays', stayed && asked.length === 1, JSON.stringify(asked));
  const still = await tasksShown();
  walk.report('cancelled: nothing to save', !still.canSave, JSON.stringify(still));
  await walk.shown('Advanced mode');

  confirmAnswer = true;
  await reloaded('avtasks', 'Advanced tasks', runAction);
  walk.report('confirmed: asked once more', asked.length === 2, JSON.stringify(asked));
  const end = Date.now() + kWait;
  let after = before;
  while (Date.now() < end && JSON.stringify(after) === JSON.stringify(before)) {
    await pause(200);
    try { after = await treeEntries('logical'); } catch (error) { /* the tree is between pages */ }
  }
  await framesShown();
  Object.assign(result, { target: target.key, before, after: await treeEntries('logical'), asked });
  await save();
}

run(walk, async () => {
  if (scenarios[scenario]) await scenarios[scenario]();
  else if (actions[scenario]) await action(scenario);
  else throw new Error('no scenario ' + scenario);
  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
