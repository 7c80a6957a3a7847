// The selective storage presentation walks: from the controller's assisted
// task list through the wizard of its generation, then saving. "grant" gives
// one host adapter access to logical drive 0 and names its connection,
// "mode" names it and sets its host mode, "remove" takes the access back.
// With "advanced" the wizard's pages are its advanced-mode ones: opened from
// the tasks of the logical drive (first generation) or of the controller, and
// saved from the tasks frame.
// Usage: node ssp_walk.js <base URL> <user> <password> <screenshot folder> <ssp1|ssp2> <grant|mode|remove>
//        <box name of the controller> <host adapter> <connection name> <host mode> [advanced]
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, shots, kind, phase, box, adapter, connection, mode, where] = process.argv.slice(2);
const first = kind === 'ssp1';
const advanced = where === 'advanced';
const walk = new Walk(kind + '-' + phase, base, shots);
const frames = require('./advanced_frames')(walk);

// Clicks the link of the list that leads to the page.
async function follow(work, list, link) {
  const target = work.locator(list + ' a[data-link="' + link + '"]');
  walk.report(link + ' is offered', (await target.count()) === 1, 'not in ' + list);
  return walk.loaded(() => target.click());
}

// The adapter's line of a list box, as the page shows it.
function line(work, id) { return work.locator('#' + id + ' .adapter[data-wwn="' + adapter + '"]'); }

run(walk, async () => {
  await walk.open(user, password);
  let work = await walk.list();
  await walk.loaded(() => work.locator('#controllers .entry', { hasText: box }).locator('a').click());
  work = await walk.shown('Controller tasks');
  if (advanced) {
    await follow(work, '#tasks', 'AV-Mode.htm');
    await frames.framesShown();
    const entries = await frames.treeEntries('logical');
    const pick = entries.find((e) => e.type === (first ? 2 : 0));
    await frames.select(pick.key);
    work = await follow(frames.frame('avtasks'), '#tasks', first ? 'AV-SP-00.htm' : 'AV-SPV2-00.htm');
  } else {
    work = await follow(work, '#tasks', 'UB-00.htm');
    await walk.shown('Assisted tasks');
    work = await follow(work, '#tasks', first ? 'UB-SP-00.htm' : 'UB-SPV2-00.htm');
  }
  await walk.shown('Selective storage presentation');
  await walk.click('#next');

  let drive = 'drive-0';
  if (first && !advanced) {
    work = await walk.shown('Choose a logical drive');
    const checked = await work.$$eval('#choices input', (inputs) => inputs.map((i) => i.checked));
    walk.report('the first logical drive is chosen', checked.length > 0 && checked[0], JSON.stringify(checked));
    await walk.click('#next');
  }
  if (first) drive = 'adapters';
  work = await walk.shown('Presentation state');
  await work.check('#choices input[value="ENABLE"]');
  await walk.click('#next');

  work = await walk.shown('Host access');
  const names = first ? 'adapters' : 'names';
  walk.report('the host adapter is listed', (await line(work, drive).count()) === 1, adapter);
  const access = line(work, drive).locator('input.access');
  const name = line(work, names).locator('input.name');
  if (phase === 'grant') {
    await access.check();
    await name.fill(connection);
  } else if (phase === 'mode') {
    await name.fill(connection);
    const modes = line(work, names).locator('select.mode');
    walk.report('the host modes are offered', (await modes.count()) === 1, 'no host mode list');
    if ((await modes.count()) === 1) await modes.selectOption(mode);
  } else {
    walk.report('the granted access is shown', await access.isChecked(), 'not checked');
    walk.report('the connection name is shown', (await name.inputValue()) === connection, await name.inputValue());
    await access.uncheck();
  }
  await walk.shown('Host access');
  await walk.click('#next');
  work = await walk.shown('Removed access');
  if (advanced) {
    await walk.loaded(() => walk.work().click('#next'));
    await frames.framesShown();
    await frames.save();
    return;
  }
  await walk.click('#next');
  await walk.shown('Save presentation');
  await walk.click('#save');
  await walk.shown('Assisted tasks');
});
