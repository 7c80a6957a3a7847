// The entry walk: log in, choose the first controller, its task menu and its
// configuration as two trees, then a post from an outdated menu, its error
// page and the override back to the menu. Writes what the pages showed as
// JSON for the check against the read-back.
// Usage: node entry.js <base URL> <user> <password> <screenshot folder> <result file>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');

const [base, user, password, shots, resultFile] = process.argv.slice(2);

// The entries of a tree as the page shows them.
async function tree(work, id) {
  return work.$$eval('#' + id + ' .entry', (entries) => entries.map((e) => ({
    type: Number(e.getAttribute('data-type')), level: Number(e.getAttribute('data-level')), text: e.textContent,
  })));
}

run(new Walk('entry', base, shots), async (walk) => {
  const result = {};
  await walk.open(user, password);

  let work = await walk.list();
  result.controllers = await work.$$eval('#controllers .entry', (entries) => entries.map((e) => e.textContent));

  await walk.click('#controllers .entry a');
  work = await walk.shown('Controller tasks');
  result.tasks = await work.$$eval('#tasks .entry a', (links) => links.map((a) => a.getAttribute('data-link')));
  result.taskNames = await work.$$eval('#tasks .entry a', (links) => links.map((a) => a.textContent));

  await walk.click('#configuration');
  work = await walk.shown('Configuration');
  result.logical = await tree(work, 'logical');
  result.physical = await tree(work, 'physical');

  await walk.click('#menu');
  work = await walk.shown('Controller tasks');

  // The page stamp of an older page: the request is refused and may be overridden.
  await work.evaluate(() => { userTag = '1_1'; });
  await walk.click('#configuration');
  work = await walk.shown('CriticalError', { errorPage: true });
  const message = await work.textContent('#message');
  walk.report('the outdated-page text', message.includes('This page is out of date'), message);
  walk.report('the override is offered', await work.isVisible('#override'), 'no override');
  await walk.click('#override');
  await walk.shown('Controller tasks');

  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
