// The first visit of a newcomer: the address scripts/run printed, opened with
// no cookie, its login form filled with the printed name and password, on to
// the configuration application's frame. A screenshot of every step.
// Usage: node run_walk.js <address> <login name> <password> <screenshot folder>
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const [address, name, password, shots] = process.argv.slice(2);
const kWait = 15000;
let failures = 0;
let step = 0;

function report(what, ok, detail) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what + (ok ? '' : ': ' + detail));
  if (!ok) ++failures;
}

async function shot(page, title) {
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, String(++step).padStart(2, '0') + '-' + title + '.png') });
}

async function walk(browser) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  context.setDefaultTimeout(kWait);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) errors.push(response.status() + ' ' + response.url());
  });

  await page.goto(address);
  const form = page.locator('form[action*="SSLLogin" i]');
  await form.waitFor();
  await shot(page, 'login');
  await form.locator('input[name="user"]').fill(name);
  await form.locator('input[name="password"]').fill(password);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), form.locator('input[name="password"]').press('Enter')]);
  await shot(page, 'after-login');
  // The page a login lands on leads to the configuration application, if it is not that already.
  if (!/\/SBX-QN\/SBX\.HTM$/i.test(new URL(page.url()).pathname)) {
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.locator('a[href*="SBX-QN" i]').first().click()]);
  }
  report('the configuration application is reached', /\/SBX-QN\/SBX\.HTM$/i.test(new URL(page.url()).pathname), page.url());
  report('its work frame is there', page.frame({ name: 'work' }) !== null, 'no frame named work');
  await shot(page, 'application');
  report('no script error and no missing page', errors.length === 0, JSON.stringify(errors));
}

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'], timeout: kWait });
  try {
    await walk(browser);
  } catch (error) {
    report('the walk ran to its end', false, String(error));
  }
  await browser.close();
  console.log(failures + ' failures');
  process.exit(failures === 0 ? 0 : 1);
})();
