// Walks the configuration application in headless Chromium: logs in, loads
// the frame, posts to the controller choice, the warnings and the data page
// from inside it, and checks what each page shows and that no script fails.
// Usage: node walk.js <base URL> <user> <password> <shown box name> <screenshot folder>
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, boxName, shots] = process.argv.slice(2);

run(new Walk('binding', base, shots), async (walk) => {
  await walk.open(user, password);
  const application = walk.page.frame({ name: 'application' });
  await application.waitForSelector('#version:not(:empty)');
  const version = await application.textContent('#version');
  walk.report('the frame loads the application', version === 'version 6.20.9.0 local', version);

  const choices = await walk.list();
  const names = await choices.$$eval('#controllers .entry', (entries) => entries.map((e) => e.textContent));
  walk.report('the controller choice names seven controllers', names.length === 7, JSON.stringify(names));
  walk.report('the box name shows as its text', names.some((name) => name.endsWith(' ' + boxName) || name.includes(boxName)),
    JSON.stringify(names));
  const included = await choices.evaluate(() => document.querySelectorAll('script').length);
  walk.report('the box name adds no script', included === 4, included + ' scripts');
  const focus = await choices.evaluate(() => option.find((o) => o.slot === '2').focusTag);

  const index = await choices.evaluate(() => option.findIndex((o) => o.slot === '2'));
  await walk.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
  const menu = await walk.shown('Controller tasks');
  walk.report('the task menu names the kinds of message', (await menu.textContent('#messages')).startsWith(
    'The controller reports errors'), await menu.textContent('#messages'));
  await walk.click('#showMessages');
  const warnings = await walk.shown('Messages');
  const messages = await warnings.$$eval('#messages .entry', (entries) => entries.map((e) =>
    e.getAttribute('data-code') + ' ' + e.getAttribute('data-type') + ' ' + e.textContent));
  walk.report('the warnings name the failed drive',
    messages.some((m) => m.startsWith('274 0 Physical drive at Port 2:ID 3 \u2014 Error: physical drive failed')), JSON.stringify(messages));

  // No page links to the constants: posted as the messages page would, with its stamp.
  const stamp = await warnings.evaluate(() => userTag);
  const data = await walk.post('/SBX-QN/DATA.htm', { SOURCE: 'WARNINGS', FOCUS: focus, TAG: stamp });
  const constants = await data.textContent('#data');
  walk.report('the data page', constants === 'server Win32 controller 0 unknown 170 info 2', constants);
});
