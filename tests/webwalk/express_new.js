// The walk "express, new controller": from the task menu of an unconfigured
// controller through the express steps, RAID 5 and a spare, the proposal in
// the configuration view, and the save question answered as asked. Writes
// what the view showed as JSON for the check against the read-back.
// Usage: node express_new.js <base URL> <user> <password> <screenshot folder> <result file> <YES|NO>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');

const [base, user, password, shots, resultFile, save] = process.argv.slice(2);

run(new Walk('express, new controller', base, shots), async (walk) => {
  const result = {};
  await walk.open(user, password);
  await walk.controller();
  await walk.follow('tasks', 'LB-00.htm');
  await walk.shown('Arrays');
  let work = await walk.clickThrough('#next');
  await walk.shown('Highest RAID level');
  result.levels = await work.$$eval('#choices input', (inputs) => inputs.map((i) => i.value));
  walk.report('RAID 5 is offered', result.levels.includes('RAID5'), JSON.stringify(result.levels));
  await work.check('#choices input[value="RAID5"]');

  work = await walk.clickThrough('#next');
  await walk.shown('Online spare');
  await work.check('#choices input[value="YES"]');

  work = await walk.clickThrough('#view');
  await walk.shown('Configuration');
  result.logical = await walk.tree('logical');
  result.physical = await walk.tree('physical');
  walk.report('the view has something to save', await work.evaluate(() => isSavePossible === true), 'isSavePossible false');

  work = await walk.clickThrough('#next');
  await walk.shown('Save the configuration');
  const answers = await work.$$eval('#choices input', (inputs) => inputs.map((i) => i.value));
  walk.report('the save question offers NO then YES', JSON.stringify(answers) === '["NO","YES"]', JSON.stringify(answers));
  await work.check('#choices input[value="' + save + '"]');
  await walk.clickThrough('#next');
  await walk.shown('Express configuration');

  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
