// The walk "express, configured controller": from a controller's task menu through the express steps of a configured controller: the policy
// "ADD_NEW_ARRAYS_AND_LDRIVES" (a step offering fewer than two passes by
// itself), "NO_MIGRATION" when the migration step asks, the proposal in the
// configuration view, and the save. Writes what the view showed as JSON.
// Usage: node express_configured.js <base URL> <user> <password> <screenshot folder> <result file> <controller index>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');

const [base, user, password, shots, resultFile, index] = process.argv.slice(2);

// A choice step shown: its options, the choice, then the view of the
// proposal and on to the step after it.
async function choose(walk, result, title, value) {
  const work = walk.work();
  await walk.shown(title);
  result.options[title] = await work.$$eval('#choices input', (inputs) => inputs.map((i) => i.value));
  walk.report('the ' + title + ' step offers ' + value, result.options[title].includes(value), JSON.stringify(result.options[title]));
  await work.check('#choices input[value="' + value + '"]');
  await walk.clickThrough('#view');
  await walk.shown('Configuration');
  result.logical = await walk.tree('logical');
  result.physical = await walk.tree('physical');
  return walk.clickThrough('#next');
}

run(new Walk('express, configured controller', base, shots), async (walk) => {
  const result = { options: {} };
  await walk.open(user, password);
  await walk.controller(Number(index));
  await walk.follow('tasks', 'LB-CC00.htm');
  await walk.shown('Express configuration');
  let work = await walk.clickThrough('#next');
  if (await work.title() === 'Policy') work = await choose(walk, result, 'Policy', 'ADD_NEW_ARRAYS_AND_LDRIVES');
  if (await work.title() === 'RAID 1 migration') work = await choose(walk, result, 'RAID 1 migration', 'NO_MIGRATION');
  walk.report('a step showed the proposal', result.logical !== undefined, 'neither step asked');

  await walk.shown('Save the configuration');
  await work.check('#choices input[value="YES"]');
  await walk.clickThrough('#next');
  await walk.shown('Express configuration');

  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
