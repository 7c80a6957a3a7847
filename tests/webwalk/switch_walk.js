// The switch walk: from the task menu of the controller that carries the
// switch module, the switch chosen, its settings shown (the name as the very
// text the module holds), new addresses and a new write community string
// typed and saved. Every response body is kept: none may hold a community
// string the module stores.
// Usage: node switch_walk.js <base URL> <user> <password> <screenshot folder> <box name of the controller>
//        <switch name> <stored community strings, comma-separated>
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, shots, box, switchName, stored] = process.argv.slice(2);
const walk = new Walk('switch', base, shots);
const bodies = [];

run(walk, async () => {
  await walk.open(user, password);
  walk.page.on('response', (response) => bodies.push(response.text().catch(() => '')));
  let work = await walk.list();
  await walk.loaded(() => work.locator('#controllers .entry', { hasText: box }).first().locator('a').click());
  work = await walk.shown('Controller tasks');
  const task = work.locator('#tasks a[data-link="SW-01.htm"]');
  walk.report('the menu offers switch configuration', (await task.count()) === 1, 'no SW-01.htm task');
  await walk.loaded(() => task.click());

  work = await walk.shown('Choose a switch');
  const switches = await work.$$eval('#choices .entry', (entries) => entries.map((e) => e.textContent));
  // Shown as HTML, where a carriage return reads as a line feed.
  walk.report('the switch is listed by its name',
    switches.length === 1 && switches[0].includes(switchName.replace(/\r/g, '\n')),
    JSON.stringify(switches));
  await walk.click('#next');

  work = await walk.shown('Switch tasks');
  const links = await work.$$eval('#tasks a', (as) => as.map((a) => a.getAttribute('data-link')));
  walk.report('both tasks are offered with the link up', links.length === 2 &&
    links[0].includes('beginTransactionForm') && links[1].includes('OpenSwitchUtilityWindow'), JSON.stringify(links));
  const shownName = await work.textContent('#switchName');
  walk.report('the switch name is shown as its text', shownName === switchName, JSON.stringify(shownName));
  await walk.click('#tasks a >> nth=0');

  work = await walk.shown('Switch settings');
  walk.report('the name is shown as its text on the settings page', (await work.textContent('#switchName')) === switchName,
    await work.textContent('#switchName'));
  const communities = await work.$$eval('#read, #write', (inputs) => inputs.map((i) => i.value));
  walk.report('no community string is filled in', communities.join('') === '', JSON.stringify(communities));
  const fill = async (id, parts) => {
    for (let i = 0; i < 4; ++i) await work.locator('#' + id + ' input.part').nth(i).fill(String(parts[i]));
  };
  await fill('ip', [10, 1, 2, 3]);
  await fill('gateway', [10, 1, 2, 254]);
  await fill('mask', [255, 255, 0, 0]);
  await work.fill('#write', 'new-write-community');
  await walk.shown('Switch settings');
  await walk.click('#next');

  await walk.shown('Save switch settings');
  await walk.click('#save');
  work = await walk.shown('Switch configuration done');

  const texts = await Promise.all(bodies);
  const leaks = stored.split(',').filter((secret) => texts.some((text) => text.includes(secret)));
  walk.report('no response holds a stored community string', leaks.length === 0, JSON.stringify(leaks));
  walk.report('the responses were read', texts.length > 10, texts.length + ' responses');
});
