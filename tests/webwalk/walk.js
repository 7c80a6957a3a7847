// Walks the configuration application in headless Chromium: logs in, loads
// the frame, posts to the controller choice, the warnings and the data page
// from inside it, and checks what each page shows and that no script fails.
// Usage: node walk.js <base URL> <user> <password> <shown box name>
'use strict';
const { chromium } = require('playwright-core');

const [base, user, password, boxName] = process.argv.slice(2);
const kWait = 15000;
const kWalk = 180000;

let failures = 0;
function report(name, ok, detail) {
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
  if (!ok) ++failures;
}

// Posts a form from the frame into its work frame and answers the work frame once it loaded.
async function post(page, action, fields) {
  const work = page.frame({ name: 'work' });
  const loaded = work.waitForNavigation({ timeout: kWait, waitUntil: 'load' });
  await page.evaluate(({ action, fields }) => {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = action;
    form.target = 'work';
    for (const [name, value] of Object.entries(fields)) {
      const input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      input.value = value;
      form.appendChild(input);
    }
    document.body.appendChild(form);
    form.submit();
  }, { action, fields });
  await loaded;
  return work;
}

async function walk() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'], timeout: kWait });
  try {
    const context = await browser.newContext({ ignoreHTTPSErrors: true });
    context.setDefaultTimeout(kWait);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // A missing resource shows as its response; only the icon the browser asks for by itself may be missing.
    page.on('console', (message) => {
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text());
    });
    page.on('response', (response) => {
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) errors.push(response.status() + ' ' + response.url());
    });

    // The server's own login page is not part of the application's content: only its cookie is needed.
    await context.request.get(base + '/vlmlogin.htm');
    const answer = await context.request.post(base + '/Proxy/SSLLogin', {
      form: { user, password, redirecturl: 'SBX-QN/SBX.HTM' }, maxRedirects: 0,
    });
    report('login', answer.headers()['vlmtav-login'] === 'success', JSON.stringify(answer.headers()));

    await page.goto(base + '/SBX-QN/SBX.HTM');
    const application = page.frame({ name: 'application' });
    await application.waitForSelector('#version:not(:empty)');
    const version = await application.textContent('#version');
    report('the frame loads the application', version === 'version 6.20.9.0 local', version);

    const choices = await post(page, '/SBX-QN/CC-00.htm', { SOURCE: 'CC-INIT', DISCOVER: 'DEFAULT' });
    const names = await choices.$$eval('#controllers .entry', (entries) => entries.map((e) => e.textContent));
    report('the controller choice names eight controllers', names.length === 8, JSON.stringify(names));
    report('the box name shows as its text', names.some((name) => name.endsWith(' ' + boxName) || name.includes(boxName)),
      JSON.stringify(names));
    const included = await choices.evaluate(() => document.querySelectorAll('script').length);
    report('the box name adds no script', included === 3, included + ' scripts');
    const focus = await choices.evaluate(() => option.find((o) => o.slot === '2').focusTag);

    const warnings = await post(page, '/SBX-QN/WARNINGS.htm', { SOURCE: 'CC-00', FOCUS: focus });
    const messages = await warnings.$$eval('#messages .entry', (entries) => entries.map((e) => e.textContent));
    report('the warnings name the failed drive',
      messages.some((m) => m.startsWith('274 0 [PX_TAG_ERR_PHYS_DRIVE_FAILED]')), JSON.stringify(messages));

    const data = await post(page, '/SBX-QN/DATA.htm', { SOURCE: 'WARNINGS', FOCUS: focus });
    const constants = await data.textContent('#data');
    report('the data page', constants === 'server Win32 controller 0 unknown 170 info 2', constants);

    report('no script error', errors.length === 0, JSON.stringify(errors));
  } finally {
    await browser.close();
  }
}

const timer = setTimeout(() => {
  console.log('FAIL the walk took longer than ' + kWalk / 1000 + ' s');
  process.exit(1);
}, kWalk);
walk().then(() => {
  clearTimeout(timer);
  console.log(failures + ' failures');
  process.exit(failures === 0 ? 0 : 1);
}, (error) => {
  clearTimeout(timer);
  console.log('FAIL ' + error);
  process.exit(1);
});
