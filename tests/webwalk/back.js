// Back and reload in the application's frame, as a person uses them: the
// controller in slot 4 chosen, the browser's Back, a reload of the page, then
// the controller in slot 2 chosen: its tasks show, with no page of the
// browser's own and no out-of-date error; slot 4, let go by Back, chosen again;
// then Back from slot 2's advanced mode and assisted task list.
// Usage: node back.js <base URL> <user> <password> <screenshot folder>
'use strict';
const { Walk, run } = require('./browser');
const { titleShown } = require('./wizard');

const [base, user, password, shots] = process.argv.slice(2);

// The controller in the slot chosen from the list: its task menu, which names
// no out-of-date page.
async function choose(walk, slot) {
  const list = await walk.list();
  const index = await list.evaluate((slot) => option.findIndex((o) => o && o.slot === slot), slot);
  walk.report('the controller in slot ' + slot + ' is listed', index >= 0, 'not listed');
  await walk.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
  const work = await walk.shown('Controller tasks');
  const text = await work.textContent('body');
  walk.report('slot ' + slot + ' is not out of date', !/2563|out of date/.test(text), text.slice(0, 300));
  return work;
}

// The browser's Back, and the page the work frame shows then.
async function pressBack(walk, title) {
  await walk.page.goBack({ waitUntil: 'commit' }).catch(() => {});
  const shown = await titleShown(walk, [title]);
  const text = await walk.work().evaluate(() => document.body ? document.body.innerText : '').catch(() => '');
  walk.report('Back shows the ' + title + ' page', shown === title, shown + ': ' + text.slice(0, 200));
  return walk.shown(title);
}

const walk = new Walk('back', base, shots);
const { framesShown, treeEntries, select } = require('./advanced_frames')(walk);

run(walk, async (walk) => {
  await walk.open(user, password);
  await choose(walk, '4');
  // The browser's Back: the work frame shows the page before, the list.
  await pressBack(walk, 'Controllers');
  await walk.page.reload({ waitUntil: 'load' });
  await walk.screenshot('reloaded');
  await choose(walk, '2');
  await choose(walk, '4');

  // Back through the controller's pages of slot 2: advanced mode with an object chosen,
  // the assisted task list, the task menu, the list.
  await choose(walk, '2');
  await walk.click('#tasks a[data-link="AV-Mode.htm"]');
  await framesShown();
  const tree = await treeEntries('logical');
  await select(tree.find((e) => e.type === 2).key);
  await pressBack(walk, 'Controller tasks');
  await walk.click('#tasks a[data-link="UB-00.htm"]');
  await walk.shown('Assisted tasks');
  await pressBack(walk, 'Controller tasks');
  await pressBack(walk, 'Controllers');
  await choose(walk, '2');
});
