// The create-logical-drive wizard on the first controller of the example
// machine: from the assisted task list through every step to the save, a
// second run cancelled on the size step, the resource-volume wizard with no
// free space for one, and what the pages showed written as JSON for the
// check against the read-back.
// Usage: node create_ldrive.js <base URL> <user> <password> <screenshot folder> <result file>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');
const { clickTo, sizeNext, openAssisted, options, choose } = require('./wizard');

const [base, user, password, shots, resultFile] = process.argv.slice(2);
const kTitle = 'Create logical drive';

run(new Walk('create_ldrive', base, shots), async (walk) => {
  const result = {};
  await walk.open(user, password);
  const { key: controller, place } = await openAssisted(walk, () => option.findIndex((o) => o.slot === '2'));
  result.controller = controller;
  result.place = place;
  const array = controller + 'ARY0000-';

  await walk.click('#tasks a[data-link="UB-CD-00.htm"]');
  await walk.shown(kTitle);
  await clickTo(walk, '#next', [kTitle + ' - free space']);
  await walk.shown(kTitle + ' - free space');
  const space = await options(walk);
  walk.report('the RAID 5 array\'s free space is offered', space.values.includes(array), JSON.stringify(space));
  await choose(walk, array);

  await clickTo(walk, '#next', [kTitle + ' - RAID level']);
  await walk.shown(kTitle + ' - RAID level');
  result.drive = await walk.work().evaluate(() => focusTag);
  walk.report('the steps edit a new drive of that array', result.drive.startsWith(array + 'LD'), result.drive);
  await choose(walk, 'RAID5');

  let title = await clickTo(walk, '#next', [kTitle + ' - stripe size', kTitle + ' - maximum boot', kTitle + ' - size']);
  result.stripe = null;
  if (title === kTitle + ' - stripe size') {
    await walk.shown(title);
    const stripes = await options(walk);
    const other = stripes.values.find((v) => v !== stripes.checked);
    walk.report('a stripe size other than the default', other !== undefined, JSON.stringify(stripes));
    result.stripe = Number(other);
    await choose(walk, other);
    title = await clickTo(walk, '#next', [kTitle + ' - maximum boot', kTitle + ' - size']);
  }
  if (title === kTitle + ' - maximum boot') {
    await walk.shown(title);
    await choose(walk, 'DISABLE');
    title = await clickTo(walk, '#next', [kTitle + ' - size']);
  }
  await walk.shown(kTitle + ' - size');
  await walk.work().fill('#size', '2048');
  const afterSize = [kTitle + ' - array accelerator', kTitle + ' - save'];
  title = await sizeNext(walk, afterSize);

  // The size as the size step shows it once the 2048 MB are fitted.
  result.accelerator = title === kTitle + ' - array accelerator';
  walk.report('the accelerator is offered', result.accelerator, title);
  if (result.accelerator) {
    await walk.shown(title);
    await clickTo(walk, '#back', [kTitle + ' - size']);
    await walk.shown(kTitle + ' - size');
    result.size = await walk.work().evaluate(() => oldSizeBlocks);
    walk.report('the size is about 2048 MB', Math.abs(result.size - 2048 * 2048) < 2048 * 64, String(result.size));
    await walk.work().fill('#size', '2048');
    await sizeNext(walk, afterSize);
    await choose(walk, 'ENABLE');
    await clickTo(walk, '#next', [kTitle + ' - save']);
  }
  await walk.shown(kTitle + ' - save');
  await clickTo(walk, '#save', ['Assisted tasks']);
  let work = await walk.shown('Assisted tasks');
  walk.report('the save is reported', (await work.textContent('#save')) === 'The changes are saved to the controller.',
    await work.textContent('#save'));

  // Again, cancelled on the size step.
  await walk.click('#tasks a[data-link="UB-CD-00.htm"]');
  await walk.shown(kTitle);
  await clickTo(walk, '#next', [kTitle + ' - free space']);
  await choose(walk, array);
  await clickTo(walk, '#next', [kTitle + ' - RAID level']);
  title = await clickTo(walk, '#next', [kTitle + ' - stripe size', kTitle + ' - maximum boot', kTitle + ' - size']);
  while (title !== kTitle + ' - size') title = await clickTo(walk, '#next', [kTitle + ' - maximum boot', kTitle + ' - size']);
  await walk.shown(kTitle + ' - size');
  await clickTo(walk, '#cancel', ['Assisted tasks']);
  work = await walk.shown('Assisted tasks');
  walk.report('the cancelled drive is undone', (await work.textContent('#save')) === 'Nothing to save.',
    await work.textContent('#save'));

  // No logical drive is offered as a source, so the resource-volume wizard
  // is not on the list and finds no free space when opened all the same.
  result.tasks = await work.$$eval('#tasks a', (links) => links.map((a) => a.getAttribute('data-link')));
  walk.report('no resource-volume task', !result.tasks.includes('UB-CRV-00.htm'), JSON.stringify(result.tasks));
  await walk.post('/SBX-QN/UB-CRV-00.htm', { SOURCE: 'UB-00', FOCUS: controller,
    TAG: await work.evaluate(() => userTag) });
  await walk.shown('Create resource volume');
  await clickTo(walk, '#next', ['Create resource volume - free space']);
  work = await walk.shown('Create resource volume - free space');
  walk.report('the resource-volume wizard finds no free space', await work.evaluate(() => numChoices) === 0 &&
    (await work.textContent('#error')).includes('No array'), await work.textContent('body'));
  await clickTo(walk, '#cancel', ['Assisted tasks']);
  work = await walk.shown('Assisted tasks');
  walk.report('its cancel leaves nothing to save', (await work.textContent('#save')) === 'Nothing to save.',
    await work.textContent('#save'));

  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
