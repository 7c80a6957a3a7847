// A person reads what the controllers report: the list of controllers tells
// the active and the standby controller of a redundant pair apart (here a
// pair whose controllers do not know each other, so both are listed), the
// standby one cannot be edited, and every message names its object (a drive
// by its place, the controller by its name in the list).
// Usage: node messages_walk.js <base URL> <user> <password> <screenshot folder>
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, shots] = process.argv.slice(2);

run(new Walk('messages', base, shots), async (walk) => {
  // What no window may show: a line holding only "=", or the browser's own error page.
  async function plain(what) {
    const text = await walk.work().textContent('body');
    walk.report('no lone "=" line on ' + what, !text.split('\n').some((line) => line.trim() === '='), text.slice(0, 300));
    walk.report('no browser error page on ' + what, !/This webpage requires data|ERR_CACHE_MISS|This site can.t be reached/.test(text),
      text.slice(0, 300));
  }
  // The entries of the list of controllers as shown, and the one whose text has the phrase clicked.
  async function entries() {
    return walk.work().$$eval('#controllers .entry', (lines) => lines.map((e) => e.textContent));
  }
  async function choose(phrase) {
    const shown = await entries();
    const index = shown.findIndex((text) => text.includes(phrase));
    walk.report('the list shows ' + phrase, index >= 0, JSON.stringify(shown));
    await walk.loaded(() => walk.work().locator('#controllers .entry a').nth(Math.max(index, 0)).click());
    return shown[index];
  }
  async function messages() {
    return walk.work().$$eval('#messages .entry', (lines) => lines.map((e) => e.getAttribute('data-code') + ' ' + e.textContent));
  }

  await walk.open(user, password);
  await walk.list();
  await plain('the list of controllers');
  const pair = (await entries()).filter((text) => text.includes('CHS7700-0107'));
  walk.report('the pair is listed twice', pair.length === 2, JSON.stringify(pair));
  walk.report('one as its active controller', pair.filter((t) => t.includes('(active controller of a redundant pair')).length === 1,
    JSON.stringify(pair));
  walk.report('one as its standby controller', pair.filter((t) => t.includes('(standby controller of a redundant pair')).length === 1,
    JSON.stringify(pair));

  // The failed drive of slot 2, by its place.
  const slot2 = await choose('in slot 2');
  await walk.shown('Controller tasks');
  await walk.click('#showMessages');
  const failed = await walk.shown('Messages');
  await plain('the messages of slot 2');
  const heading = await failed.textContent('h1');
  walk.report('the messages name their controller', heading === 'Messages of ' + slot2, heading + ' / ' + slot2);
  const drive = await messages();
  walk.report('the failed drive is named by its place',
    drive.includes('274 Physical drive at Port 2:ID 3 \u2014 Error: physical drive failed (274)'), JSON.stringify(drive));

  // No controller of the machine reports a message of a logical drive or an
  // array: their objects as the page names them from the parameters it is given.
  const named = await failed.evaluate(() => [
    MessageObject({ focusTag: 'CTR0002-ARY0001-LD0002-', name: { text: '', parm: ['2', 'RAID 5', 'A', '  9996 MB'], parmLength: 4 } }, ''),
    MessageObject({ focusTag: 'CTR0002-ARY0001-', name: { text: '', parm: ['A'], parmLength: 1 } }, ''),
    MessageObject({ focusTag: 'CTR0002-PHY0001-', name: { text: '', parm: [' 17366 MB', 'Port 1:ID 0', 'B'], parmLength: 3 } }, ''),
    MessageObject({ focusTag: 'CTR0009-', name: { text: '', parm: [], parmLength: 0 } }, 'Slot 9')]);
  walk.report('a logical drive, an array, a drive of an array and another controller are named', JSON.stringify(named) ===
    JSON.stringify(['Logical drive 2 (9996 MB, RAID 5) of Array A', 'Array A', 'Physical drive at Port 1:ID 0 of Array B',
      'The controller']), JSON.stringify(named));

  // A message of the controller itself names the controller.
  await walk.click('#list');
  await walk.shown('Controllers');
  const slot4 = await choose('in slot 4');
  await walk.shown('Controller tasks');
  await walk.click('#showMessages');
  await walk.shown('Messages');
  await plain('the messages of slot 4');
  const own = await messages();
  walk.report('the controller\'s own message names it', own.includes('267 ' + slot4 + ' \u2014 Error: no drives (267)'),
    JSON.stringify(own) + ' / ' + slot4);

  // The standby controller says that it cannot be edited and leads back to the list.
  await walk.click('#list');
  await walk.shown('Controllers');
  await choose('(standby controller of a redundant pair');
  const standby = await walk.shown('CriticalError', { errorPage: true });
  await plain('the standby controller');
  const said = await standby.textContent('body');
  walk.report('the standby controller is not editable', said.includes('Error: controller redundant not editable'), said.slice(0, 300));

  // The active one opens its tasks, with nothing to report.
  await walk.list();
  await choose('(active controller of a redundant pair');
  const active = await walk.shown('Controller tasks');
  const reported = await active.textContent('#messages');
  walk.report('the active controller reports no message', reported === 'The controller reports no message.', reported);
});
