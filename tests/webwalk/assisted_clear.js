// The walk "assisted list and clear": the first controller's assisted task
// list with its message flags and nothing to save, then clearing its
// configuration: the start, the warning with its three flags, and either
// the cancel there or the clear and the save.
// Usage: node assisted_clear.js <base URL> <user> <password> <screenshot folder> <cancel|clear>
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, shots, how] = process.argv.slice(2);

run(new Walk('assisted list and clear', base, shots), async (walk) => {
  await walk.open(user, password);
  await walk.controller();
  await walk.follow('tasks', 'UB-00.htm');
  let work = await walk.shown('Assisted tasks');
  const links = await walk.links('tasks');
  // The assisted tasks, then the array tasks, each linking to its first step.
  const kinds = links.map((l) => (l.match(/^(UB|AM)-[\w-]+-00\.htm$/) || [])[1]).join(' ');
  walk.report('the assisted tasks, then the array tasks', /^UB( UB)* AM( AM)*$/.test(kinds), JSON.stringify(links));
  walk.report('nothing to save', await work.evaluate(() => canSave === false), 'canSave is not false');
  walk.report('the message flags are shown', (await work.textContent('#messages')).startsWith('The controller reports'),
    await work.textContent('#messages'));

  await walk.follow('tasks', 'UB-CC-00.htm');
  await walk.shown('Clear configuration');
  work = await walk.clickThrough('#next');
  await walk.shown('Clear configuration');
  for (const [id, flag] of [['dataLoss', 'hasDataLoss'], ['partition', 'hasPartition'], ['swvr', 'hasSWVRSectors']]) {
    const shown = await work.evaluate((name) => typeof window[name] == 'boolean', flag);
    const text = await work.textContent('#' + id);
    walk.report('the warning shows ' + flag, shown && text !== '', flag + ': ' + text);
  }
  walk.report('clearing loses data', await work.evaluate(() => hasDataLoss === true), 'hasDataLoss is not true');

  if (how === 'cancel') {
    await walk.clickThrough('#cancel');
    await walk.shown('Assisted tasks');
    return;
  }
  await walk.clickThrough('#clear');
  await walk.shown('Clear configuration');
  work = await walk.clickThrough('#save');
  await walk.shown('Assisted tasks');
  walk.report('nothing left to save', await work.evaluate(() => canSave === false), 'canSave is not false');
});
