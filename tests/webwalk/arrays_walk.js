// The array management walks, one phase per run: from the controller choice
// through its task menu to the assisted task list, then through the steps of
// one task to its save (or to where the phase stops).
// Usage: node arrays_walk.js <base URL> <user> <password> <screenshot folder> <phase>
'use strict';
const { Walk, run } = require('./browser');
const { clickTo, options, choose } = require('./wizard');

const [base, user, password, shots, phase] = process.argv.slice(2);

// The check boxes of a list: their keys and states.
async function boxes(work, id) {
  return work.$$eval('#' + id + ' input', (inputs) => inputs.map((i) => ({ key: i.value, checked: i.checked })));
}

// Sets the boxes of the given indices to the given state.
async function setBoxes(work, id, indices, state) {
  const inputs = await work.$$('#' + id + ' input');
  for (const i of indices) await inputs[i].setChecked(state);
}

// The indices of the boxes in a state, at most n of them.
function indicesOf(list, checked, n) {
  return list.map((b, i) => (b.checked === checked ? i : -1)).filter((i) => i >= 0).slice(0, n);
}

// Up to the assisted task list of the first controller.
async function taskList(walk) {
  await walk.open(user, password);
  await walk.controller();
  await walk.click('#tasks a[data-link="UB-00.htm"]');
  return walk.shown('Assisted tasks');
}

// Opens a task: through its link when the list offers it, else by its
// first page (a task of the other spare model), as the list would.
async function openTask(walk, work, link, offered) {
  const links = await work.$$eval('#tasks a', (as) => as.map((a) => a.getAttribute('data-link')));
  walk.report('the task list ' + (offered ? 'offers ' : 'does not offer ') + link, links.includes(link) === offered,
    JSON.stringify(links));
  if (links.includes(link)) return walk.click('#tasks a[data-link="' + link + '"]');
  return walk.loaded(() => work.evaluate((target) => PostStep('UB-00', target, {}), link));
}

// Creates an array of the first two free drives with the first spare candidate.
async function createArray(walk, prefix, offered, list) {
  let work = list || await taskList(walk);
  await openTask(walk, work, prefix + '00.htm', offered);
  await walk.shown('Create array');
  await walk.click('#next');
  await walk.shown('New array');
  await walk.click('#next');
  await walk.shown('Array made');
  await walk.click('#next');
  work = await walk.shown('Array drives');
  const drives = await boxes(work, 'drives');
  walk.report('free drives offered, none chosen', drives.length === 5 && indicesOf(drives, true, 9).length === 0,
    JSON.stringify(drives));
  // A step without a drive is not posted.
  await work.click('#next');
  walk.report('no drive chosen is refused', (await work.textContent('#message')).includes('at least one'), 'posted');
  await setBoxes(work, 'drives', [0, 1], true);
  await walk.click('#next');
  await walk.shown('Spare question');
  await walk.click('#yes');
  work = await walk.shown('Array spares');
  const spares = await boxes(work, 'spares');
  walk.report('the other free drives offered as spares', spares.length === 3, JSON.stringify(spares));
  await setBoxes(work, 'spares', [0], true);
  await walk.click('#next');
  return walk.shown('Array created');
}

// A RAID 1+0 logical drive of the whole new array through the
// create-logical-drive wizard, which saves it with the array.
async function logicalDrive(walk) {
  const kTitle = 'Create logical drive';
  const array = await walk.work().evaluate(() => focusTag);
  await walk.click('#ldrive');
  await walk.shown(kTitle);
  await clickTo(walk, '#next', [kTitle + ' - free space']);
  await walk.shown(kTitle + ' - free space');
  const space = await options(walk);
  walk.report('the new array\'s free space is offered', space.values.includes(array), JSON.stringify(space));
  await choose(walk, array);
  await clickTo(walk, '#next', [kTitle + ' - RAID level']);
  await walk.shown(kTitle + ' - RAID level');
  const levels = await options(walk);
  walk.report('RAID 1+0 is offered', levels.values.includes('RAID01'), JSON.stringify(levels));
  await choose(walk, 'RAID01');
  const later = [kTitle + ' - stripe size', kTitle + ' - maximum boot', kTitle + ' - size'];
  let title = await clickTo(walk, '#next', later);
  while (title !== kTitle + ' - size') {
    await walk.shown(title);
    title = await clickTo(walk, '#next', later.slice(later.indexOf(title) + 1));
  }
  await walk.shown(title);
  title = await clickTo(walk, '#next', [kTitle + ' - array accelerator', kTitle + ' - save']);
  if (title !== kTitle + ' - save') {
    await walk.shown(title);
    await clickTo(walk, '#next', [kTitle + ' - save']);
  }
  await walk.shown(kTitle + ' - save');
  await clickTo(walk, '#save', ['Assisted tasks']);
  const work = await walk.shown('Assisted tasks');
  walk.report('the save is reported after creating the array', (await work.textContent('#save')) === 'The changes are saved to the controller.',
    await work.textContent('#save'));
}

// Saves from a save question page.
async function save(walk, title) {
  await walk.click('#save');
  const work = await walk.shown('Assisted tasks');
  walk.report('the save is reported after ' + title, (await work.textContent('#save')) === 'The changes are saved to the controller.',
    await work.textContent('#save'));
  return work;
}

// Chooses the first array of an array choice page.
async function firstArray(walk, title, next) {
  const work = await walk.shown(title);
  const arrays = await work.$$eval('#arrays input', (inputs) => inputs.map((i) => i.value));
  walk.report('the ' + title + ' page lists one array', arrays.length === 1, JSON.stringify(arrays));
  await work.check('#arrays input');
  return walk.click(next || '#next');
}

// The spares of the chosen array: adds the first candidate or drops every spare.
async function changeSpares(walk, add) {
  const work = await walk.shown('Spare drives');
  const spares = await boxes(work, 'spares');
  if (add) {
    walk.report('no spare yet', indicesOf(spares, true, 9).length === 0, JSON.stringify(spares));
    await setBoxes(work, 'spares', [0], true);
  } else {
    const chosen = indicesOf(spares, true, 9);
    walk.report('one spare to drop', chosen.length === 1, JSON.stringify(spares));
    await setBoxes(work, 'spares', chosen, false);
  }
  await walk.click('#next');
  await walk.shown('Spares changed');
}

// A spare task from its first page: the first array, a spare added or
// dropped, then the save.
async function spareTask(walk, link, offered, title, add) {
  const work = await taskList(walk);
  await openTask(walk, work, link, offered);
  await walk.shown(title);
  await walk.click('#next');
  await firstArray(walk, 'Spare array');
  await changeSpares(walk, add);
  await save(walk, add ? 'adding a spare' : 'dropping the spare');
}

const phases = {
  // The spare-management form, as the task list offers it, then the logical drive.
  async 'create-sm'(walk) {
    await createArray(walk, 'AM-CA-SM-', true);
    await logicalDrive(walk);
  },
  // The other form, by its first page; first cancelled once its drives are
  // chosen, which leaves nothing to save.
  async 'create'(walk) {
    let work = await taskList(walk);
    await walk.loaded(() => work.evaluate(() => PostStep('UB-00', 'AM-CA-00.htm', {})));
    await walk.shown('Create array');
    await walk.click('#next');
    await walk.shown('New array');
    await walk.click('#next');
    await walk.shown('Array made');
    await walk.click('#next');
    work = await walk.shown('Array drives');
    await setBoxes(work, 'drives', [0, 1], true);
    await walk.click('#next');
    await walk.shown('Spare question');
    await walk.click('#cancel');
    work = await walk.shown('Assisted tasks');
    walk.report('nothing to save after the cancel', (await work.textContent('#save')) === 'Nothing to save.',
      await work.textContent('#save'));
    await createArray(walk, 'AM-CA-', false, work);
    await logicalDrive(walk);
  },
  // An array whose drives are chosen, then Save without a logical drive:
  // the save page says that a save would not keep it and offers no save.
  async 'create-unsaved'(walk) {
    await createArray(walk, 'AM-CA-', false);
    await walk.click('#save');
    let work = await walk.shown('Save configuration');
    const message = await work.textContent('#message');
    walk.report('the save page says the array has no logical drive', message.startsWith('Array logical drives empty'),
      message);
    walk.report('and offers no save', !(await work.isVisible('#save')), 'Save is shown');
    await walk.click('#discard');
    work = await walk.shown('Assisted tasks');
    const said = await work.textContent('#save');
    walk.report('the task list does not say saved', !said.includes('saved') && said.includes('Array logical drives empty'),
      said);
  },
  async 'expand'(walk) {
    let work = await taskList(walk);
    await openTask(walk, work, 'AM-EA-00.htm', true);
    await walk.shown('Expand array');
    await walk.click('#next');
    await firstArray(walk, 'Array to expand');
    work = await walk.shown('Expansion drives');
    const drives = await boxes(work, 'drives');
    walk.report('five free drives offered', drives.length === 5, JSON.stringify(drives));
    await setBoxes(work, 'drives', [0], true);
    await walk.click('#next');
    // The migration step as offered: the level checked is posted only when a migration is needed.
    await walk.shown('Expansion migration');
    await walk.click('#next');
    work = await walk.shown('Expansion summary');
    walk.report('one drive to add', (await work.$$('#drives .entry')).length === 1, 'not one');
    await walk.click('#next');
    await walk.shown('Array expanded');
    await walk.click('#save');
    await walk.shown('Save configuration');
    await save(walk, 'expanding the array');
  },
  'spare-add': (walk) => spareTask(walk, 'AM-SM-00.htm', true, 'Spare management', true),
  'spare-drop': (walk) => spareTask(walk, 'AM-SM-00.htm', true, 'Spare management', false),
  'assign': (walk) => spareTask(walk, 'AM-AS-00.htm', false, 'Assign spare', true),
  async 'remove'(walk) {
    const work = await taskList(walk);
    await openTask(walk, work, 'AM-RS-00.htm', false);
    await walk.shown('Remove spare');
    await walk.click('#next');
    await firstArray(walk, 'Spare removal');
    await walk.shown('Spares removed');
    await save(walk, 'removing the spares');
  },
  // Up to the data-loss warning, then back: nothing changes.
  async 'delete-stop'(walk) {
    let work = await taskList(walk);
    await openTask(walk, work, 'AM-DA-00.htm', true);
    await walk.shown('Delete array');
    await walk.click('#next');
    work = await walk.shown('Array to delete');
    walk.report('no array chosen beforehand', (await work.$$('#arrays input:checked')).length === 0, 'one is');
    await work.click('#next');
    walk.report('no array chosen is refused', (await work.textContent('#message')).includes('Choose'), 'posted');
    await firstArray(walk, 'Array to delete');
    work = await walk.shown('Array deletion');
    const lost = await work.$$eval('#dataLoss .entry', (entries) => entries.map((e) => e.textContent));
    walk.report('the array is listed under data loss', lost.length === 1 && lost[0] !== '', JSON.stringify(lost));
    walk.report('no partition or SWVR list', (await work.$$('#partition .entry, #swvr .entry')).length === 0, 'listed');
    await walk.click('#cancel');
    work = await walk.shown('Assisted tasks');
    walk.report('nothing to save after stopping', (await work.textContent('#save')) === 'Nothing to save.',
      await work.textContent('#save'));
  },
  async 'delete'(walk) {
    const work = await taskList(walk);
    await openTask(walk, work, 'AM-DA-00.htm', true);
    await walk.shown('Delete array');
    await walk.click('#next');
    await firstArray(walk, 'Array to delete');
    await walk.shown('Array deletion');
    await walk.click('#delete');
    await walk.shown('Array deleted');
    await save(walk, 'deleting the array');
  },
};

if (!phases[phase]) {
  console.log('no phase ' + phase);
  process.exit(2);
}
run(new Walk('arrays ' + phase, base, shots), phases[phase]);
