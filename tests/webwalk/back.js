// Back and reload in the application's frame, as a person uses them: the
// controller in slot 4 chosen, the browser's Back, a reload of the page, then
// the controller in slot 2 chosen: its tasks show, with no page of the
// browser's own and no out-of-date error; slot 4, let go by Back, chosen again.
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

run(new Walk('back', base, shots), async (walk) => {
  await walk.open(user, password);
  await choose(walk, '4');
  // The browser's Back: the work frame shows the page before, the list.
  await walk.page.goBack({ waitUntil: 'commit' }).catch(() => {});
  const title = await titleShown(walk, ['Controllers']);
  const back = await walk.work().evaluate(() => document.body ? document.body.innerText : '').catch(() => '');
  walk.report('Back shows the list', title === 'Controllers', title + ': ' + back.slice(0, 200));
  walk.report('Back shows no page of the browser\'s own', !/requires data that you entered|ERR_|resubmi/i.test(back),
    back.slice(0, 300));
  await walk.shown('Controllers');
  await walk.page.reload({ waitUntil: 'load' });
  await walk.screenshot('reloaded');
  await choose(walk, '2');
  await choose(walk, '4');
});
