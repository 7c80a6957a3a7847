// A person's walk from "/" without a cookie, clicking and typing only: a wrong
// password and the way back to the form, the login, the expand priority of
// the controller in slot 2 set through the assisted controller settings and
// saved, the same controller chosen again from the list, a second
// administrator refused that controller and going back from the error page
// twice, the first one's logout letting it go, and a new login choosing it.
// Writes what was set as JSON for the read-back check.
// Usage: node person.js <base URL> <user> <password> <screenshot folder> <result file>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');
const { clickTo, choose } = require('./wizard');

const [base, user, password, shots, resultFile] = process.argv.slice(2);
const kTitle = 'Controller settings';
const inSlot2 = () => option.findIndex((o) => o && o.slot === '2');

// The controller in slot 2 chosen from the list: its task menu.
async function chooseController(walk, { errorPage = false } = {}) {
  const list = await walk.list();
  const index = await list.evaluate(inSlot2);
  walk.report('the controller in slot 2 is listed', index >= 0, 'not listed');
  await walk.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
  return { index, work: await walk.shown(errorPage ? 'CriticalError' : 'Controller tasks', { errorPage }) };
}

async function loginPage(walk) {
  await walk.page.waitForSelector('#user');
  const at = new URL(walk.page.url()).pathname;
  walk.report('the login form is shown', at === '/vlmlogin.htm', walk.page.url());
}

run(new Walk('person', base, shots), async (walk) => {
  const result = {};
  await walk.launch();
  await walk.page.goto(base + '/');
  await loginPage(walk);
  await walk.fillLogin(user, password + 'x');
  const refused = await walk.page.textContent('body');
  walk.report('a wrong password is refused', refused.includes('Your login attempt was rejected.'), refused.slice(0, 300));
  await walk.screenshot('rejected');
  await walk.top('a[href="/"]');
  await loginPage(walk);
  await walk.fillLogin(user, password);
  walk.report('the login leads to the home page', await walk.page.title() === 'Device home', await walk.page.title());
  await walk.screenshot('home');
  await walk.top('#application');

  // One task, saved.
  const chosen = await chooseController(walk);
  result.place = chosen.index + 1;
  await walk.click('#tasks a[data-link="UB-00.htm"]');
  await walk.shown('Assisted tasks');
  await walk.click('#tasks a[data-link="UB-CS-00.htm"]');
  await walk.shown(kTitle);
  let title = await clickTo(walk, '#next', [kTitle + ' - expand priority']);
  await walk.shown(title);
  await choose(walk, 'HIGH');
  result.expand = 'HIGH';
  for (;;) {
    title = await clickTo(walk, '#next', [kTitle + ' - rebuild priority', kTitle + ' - logical drive accelerator',
                                         kTitle + ' - accelerator ratio', kTitle + ' - box name', kTitle + ' - save']);
    await walk.shown(title);
    if (title === kTitle + ' - save') break;
  }
  await clickTo(walk, '#save', ['Assisted tasks']);
  let work = await walk.shown('Assisted tasks');
  const saved = await work.textContent('#save');
  walk.report('the assisted save says it is saved', saved === 'The changes are saved to the controller.', saved);

  // Back to the list and the same controller again.
  await walk.click('#list');
  await chooseController(walk);

  // A second administrator finds it held; the error page's Back leads to a page that can be shown, twice.
  const other = new Walk('person-other', base, shots + '/other');
  try {
    await other.open(user, password);
    for (let i = 0; i < 2; ++i) {
      work = (await chooseController(other, { errorPage: true })).work;
      const message = await work.textContent('#message');
      walk.report('the other administrator is told it is held', /another user/i.test(message), message);
      await other.click('#back');
      await other.shown('Controllers');
    }
  } finally {
    walk.failures += other.failures;
    await other.close();
  }

  // The logout lets it go: the other administrator gets it, and lets it go for the list.
  await walk.top('#logout');
  await walk.page.waitForURL(/\/vlmlogin\.htm/);
  await loginPage(walk);
  await walk.screenshot('logged-out');
  const second = new Walk('person-second', base, shots + '/second');
  try {
    await second.open(user, password);
    await chooseController(second);
    await second.click('#list');
    await second.shown('Controllers');
  } finally {
    walk.failures += second.failures;
    await second.close();
  }

  // A new login of the first one chooses it again.
  await walk.fillLogin(user, password);
  await walk.top('#application');
  await chooseController(walk);
  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
