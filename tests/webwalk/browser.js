// Shared by the browser walks: headless Chromium on the daemon, the login,
// posts into the work frame, and the checks every step of a walk makes.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const kWait = 15000;
const kWalk = 180000;

class Walk {
  constructor(name, base, shots) {
    this.name = name;
    this.base = base;
    this.shots = shots;
    this.failures = 0;
    this.errors = [];
    this.step = 0;
  }

  report(name, ok, detail) {
    console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
    if (!ok) ++this.failures;
  }

  // Starts the browser and logs in.
  async open(user, password) {
    await this.launch();
    await this.login(user, password);
  }

  // Starts the browser on a page without a cookie; a missing resource, a
  // script error or a console error of any page is kept for the end.
  async launch() {
    this.browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'], timeout: kWait });
    this.context = await this.browser.newContext({ ignoreHTTPSErrors: true });
    this.context.setDefaultTimeout(kWait);
    this.page = await this.context.newPage();
    const errors = this.errors;
    this.page.on('pageerror', (error) => errors.push(String(error)));
    // A missing resource shows as its response; only the icon the browser asks for by itself may be missing.
    this.page.on('console', (message) => {
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text());
    });
    this.page.on('response', (response) => {
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) errors.push(response.status() + ' ' + response.url());
    });
  }

  // Logs in as a person does: "/" asks for the login, the form sends it and
  // comes back to the home page, whose link opens the application.
  async login(user, password) {
    await this.page.goto(this.base + '/');
    const asked = new URL(this.page.url());
    this.report('the home page asks for a login', asked.pathname === '/vlmlogin.htm', this.page.url());
    await this.fillLogin(user, password);
    this.report('login', await this.page.title() === 'Device home', await this.page.title());
    await this.screenshot('home');
    await this.top('#application');
  }

  // Types the user and password into the login form and sends it.
  async fillLogin(user, password) {
    await this.page.fill('#user', user);
    await this.page.fill('#password', password);
    await this.screenshot('login');
    await Promise.all([this.page.waitForNavigation({ waitUntil: 'load' }), this.page.click('#submit')]);
  }

  // Clicks a link of the page itself (not of a frame) and waits for the page it opens.
  async top(selector) {
    await Promise.all([this.page.waitForNavigation({ waitUntil: 'load' }), this.page.click(selector)]);
  }

  // A screenshot of the whole page, for the steps outside the work frame.
  async screenshot(title) {
    if (!this.shots) return;
    fs.mkdirSync(this.shots, { recursive: true });
    const file = path.join(this.shots, String(++this.step).padStart(2, '0') + '-' + title.replace(/\W+/g, '_') + '.png');
    await this.page.screenshot({ path: file });
  }

  work() { return this.page.frame({ name: 'work' }); }

  // Posts a form from the frame into its work frame; the work frame once it loaded.
  async post(action, fields) {
    return this.loaded(() => this.page.evaluate(({ action, fields }) => {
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
    }, { action, fields }));
  }

  // Clicks inside the work frame and waits for the next page there.
  async click(selector) {
    return this.loaded(() => this.work().click(selector));
  }

  async loaded(action) {
    const work = this.work();
    await Promise.all([work.waitForNavigation({ timeout: kWait, waitUntil: 'load' }), action()]);
    return work;
  }

  // Clicks inside the work frame and waits until a page that does not pass on
  // by itself (a step whose redirect says so posts on at once) has loaded.
  async clickThrough(selector) {
    await this.click(selector);
    return this.settled();
  }

  async settled() {
    const end = Date.now() + kWait;
    for (;;) {
      const work = this.work();
      const passing = await work.evaluate(() => document.readyState !== 'complete' ||
        (typeof redirect != 'undefined' && redirect == 1)).catch(() => true);
      if (!passing) return work;
      if (Date.now() > end) throw new Error('the page did not settle');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // The entries of a tree of the configuration view as the page shows them.
  async tree(id) {
    return this.work().$$eval('#' + id + ' .entry', (entries) => entries.map((e) => ({
      type: Number(e.getAttribute('data-type')), level: Number(e.getAttribute('data-level')), text: e.textContent,
    })));
  }

  // The controller choice, then the task menu of the controller at that
  // place of the list (from 0).
  async controller(index = 0) {
    const work = await this.list();
    await this.loaded(() => work.locator('#controllers .entry a').nth(index).click());
    return this.shown('Controller tasks');
  }

  // The list of controllers: where the application opens, and where the
  // frame's link "Controllers" leads from any page.
  async list() {
    const end = Date.now() + kWait;
    for (;;) {
      const work = this.work();
      const ready = work && await work.evaluate(() => document.readyState === 'complete' && document.title).catch(() => '');
      if (ready === 'Controllers') break;
      if (ready && ready !== 'Controllers' || Date.now() > end) {
        await this.loaded(() => this.page.click('#controllers'));
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return this.shown('Controllers');
  }

  // The links of an option list shown by ShowLinks.
  async links(id) {
    return this.work().$$eval('#' + id + ' .entry a', (links) => links.map((a) => a.getAttribute('data-link')));
  }

  // Follows the link of an option list shown by ShowLinks, reporting whether
  // the list offers it.
  async follow(id, link) {
    const links = await this.links(id);
    this.report('the list offers ' + link, links.includes(link), JSON.stringify(links));
    return this.click('#' + id + ' a[data-link="' + link + '"]');
  }

  // The checks of every page a person sees: its title, no tag without a
  // text, no error page unless expected; then a screenshot.
  async shown(title, { errorPage = false } = {}) {
    const work = this.work();
    const [shownTitle, text] = [await work.title(), await work.textContent('body')];
    this.report('the ' + title + ' page is shown', shownTitle === title, shownTitle);
    this.report('no page-text tag on the ' + title + ' page', !text.includes('PX_TAG_'), text.slice(0, 400));
    await this.readable(work, 'the ' + title + ' page');
    const isError = shownTitle === 'CriticalError' || shownTitle === 'OperationFailureError';
    this.report((errorPage ? 'an' : 'no') + ' error page', isError === errorPage, shownTitle + ': ' + text.slice(0, 200));
    if (!this.shots) return work;
    fs.mkdirSync(this.shots, { recursive: true });
    const file = path.join(this.shots, String(++this.step).padStart(2, '0') + '-' + title.replace(/\W+/g, '_') + '.png');
    const frame = await this.page.$('iframe[name="work"]');
    await frame.screenshot({ path: file });
    return work;
  }

  // What no window a person sees may show: a tag without its text, a line of
  // only "=", or a page of the browser's own in place of the system's.
  async readable(frame, name) {
    const shown = await frame.evaluate(() => ({
      text: document.body ? document.body.innerText : '',
      browserPage: location.protocol === 'chrome-error:' || !!document.getElementById('main-frame-error'),
    })).catch((error) => ({ text: '', browserPage: true, error: String(error) }));
    const tags = shown.text.match(/\bPX_[A-Z0-9_]+/g);
    this.report('no raw tag on ' + name, !tags, JSON.stringify(tags));
    const lone = shown.text.split('\n').filter((line) => line.trim() === '=');
    this.report('no line of only "=" on ' + name, lone.length === 0, lone.length + ' such lines');
    this.report('no page of the browser\'s own for ' + name, !shown.browserPage &&
      !/requires data that you entered earlier|ERR_[A-Z_]+/.test(shown.text), shown.text.slice(0, 200) + (shown.error || ''));
    return shown.text;
  }

  async close() {
    this.report('no script error', this.errors.length === 0, JSON.stringify(this.errors));
    if (this.browser) await this.browser.close();
  }
}

// Runs the walk within its bound and ends the process with its outcome.
function run(walk, body) {
  const timer = setTimeout(() => {
    console.log('FAIL the walk took longer than ' + kWalk / 1000 + ' s');
    process.exit(1);
  }, kWalk);
  body(walk).then(() => walk.close(), async (error) => {
    walk.report('the walk ran to its end', false, error && error.stack ? error.stack : String(error));
    await walk.close().catch(() => {});
  }).then(() => {
    clearTimeout(timer);
    console.log(walk.failures + ' failures');
    process.exit(walk.failures === 0 ? 0 : 1);
  });
}

module.exports = { Walk, run, kWait };
