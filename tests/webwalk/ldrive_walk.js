// The logical-drive wizards of the assisted task list, walked from the
// controller choice: delete (going back from the warning, or deleting and
// saving), migrate and extend. Writes what the pages showed as JSON for the
// check against the read-back.
// Usage: node ldrive_walk.js <base URL> <user> <password> <screenshot folder> <walk> <result file>
//   walk: delete-back, delete, migrate, extend
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');
const { openAssisted } = require('./wizard');

const [base, user, password, shots, which, resultFile] = process.argv.slice(2);
const walk = new Walk(which, base, shots);
const report = (name, ok, detail) => walk.report(name, ok, detail);
const result = { walk: which };

// The example machine's first controller (PCI slot 2), its task menu, then the wizard's first page.
async function openWizard(firstPage, title) {
  await walk.open(user, password);
  await openAssisted(walk, () => option.findIndex((o) => o && o.slot === '2'));
  await walk.click(`#tasks a[data-link="${firstPage}"]`);
  await walk.shown(title);
  return walk.click('#next');
}

// The drive options of a choice page: key, shown name, checked.
async function drives(work) {
  return work.evaluate(() => {
    const list = [];
    for (let i = 0; i < numChoices; ++i) list.push({ key: option[i].id, name: Render(option[i].name), checked: option[i].checked });
    return list;
  });
}

// Chooses the drive whose shown name holds the RAID text; its key.
async function choose(work, raidText) {
  const list = await drives(work);
  const drive = list.find((d) => d.name.includes(raidText));
  report('a ' + raidText + ' drive is offered', drive !== undefined, JSON.stringify(list));
  if (drive) await work.check(`input[name="drives"][value="${drive.key}"]`);
  return drive;
}

// Chooses the first option of a radio list the page did not check; its id, or null.
async function chooseOther(work, list) {
  const other = await work.evaluate((list) => {
    for (let i = 0; i < numChoices; ++i) if (!option[i].checked) return String(option[i].id);
    return null;
  }, list);
  if (other !== null) await work.check(`input[name="${list}"][value="${other}"]`);
  return other;
}

async function deletion(back) {
  let work = await openWizard('UB-DD-00.htm', 'Delete logical drive');
  await walk.shown('Delete logical drive: choice');
  result.listed = (await drives(work)).map((d) => d.key);
  report('no drive is checked', (await drives(work)).every((d) => !d.checked), JSON.stringify(await drives(work)));
  const drive = await choose(work, 'RAID 1+0');
  result.chosen = drive && drive.key;
  work = await walk.click('#next');
  await walk.shown('Delete logical drive: warning');
  const lists = await work.evaluate(() => ({
    dataLoss: dataLossDrive.slice(0, numDataLossDrives).map((o) => o.id),
    partition: numPartitionDrives, swvr: numSWVRDrives,
    shown: document.getElementById('dataLoss').textContent,
  }));
  result.dataLoss = lists.dataLoss;
  report('the warning lists the chosen drive', drive && lists.dataLoss.includes(drive.key) && lists.shown.includes(drive.name),
    JSON.stringify(lists));
  if (back) {
    await walk.click('#back');
    await walk.shown('Delete logical drive: choice');
    return;
  }
  // Without the confirmation nothing is posted.
  await work.click('#delete');
  const message = await work.textContent('#message');
  report('the deletion waits for the confirmation', message.includes('Confirm'), message);
  await work.check('#confirm');
  await walk.click('#delete');
  await walk.shown('Delete logical drive: save');
  await walk.click('#save');
  await walk.shown('Assisted tasks');
}

async function migration() {
  let work = await openWizard('UB-MVD-00.htm', 'Migrate logical drive');
  await walk.shown('Migrate logical drive: choice');
  const list = await drives(work);
  report('the first drive is checked', list.length > 0 && list[0].checked && list.slice(1).every((d) => !d.checked),
    JSON.stringify(list));
  const drive = await choose(work, 'RAID 1+0');
  result.chosen = drive && drive.key;
  work = await walk.click('#next');
  await walk.shown('Migrate logical drive: RAID level');
  result.levels = await work.evaluate(() => option.slice(0, numChoices).map((o) => [o.id, o.checked]));
  result.raid = await chooseOther(work, 'levels');
  work = await walk.click('#next');
  await walk.shown('Migrate logical drive: stripe size');
  result.stripes = await work.evaluate(() => option.slice(0, numChoices).map((o) => [o.id, o.checked]));
  result.stripe = result.raid === null ? await chooseOther(work, 'stripes') : null;
  report('a level or a stripe size other than the drive\'s own is offered', result.raid !== null || result.stripe !== null,
    JSON.stringify(result));
  await walk.click('#next');
  await walk.shown('Migrate logical drive: save');
  await walk.click('#save');
  await walk.shown('Assisted tasks');
}

async function extension() {
  let work = await openWizard('UB-XD-00.htm', 'Extend logical drive');
  await walk.shown('Extend logical drive: choice');
  const drive = await choose(work, 'RAID5');
  result.chosen = drive && drive.key;
  work = await walk.click('#next');
  await walk.shown('Extend logical drive: size');
  const limits = await work.evaluate(() => ({
    minSizeBlocks, minSizeMB, maxSizeBlocks, maxSizeMB, oldSizeBlocks, currentSizeMB,
    range: document.getElementById('range').textContent, field: document.getElementById('size').value,
  }));
  result.before = limits;
  report('the size limits are shown', limits.maxSizeMB > limits.currentSizeMB + 1024 &&
    limits.range.includes(String(limits.currentSizeMB)) && limits.range.includes(String(limits.maxSizeMB)) &&
    limits.field === String(limits.currentSizeMB), JSON.stringify(limits));
  // A size outside the limits is not posted.
  await work.fill('#size', String(limits.maxSizeMB + 1));
  await work.click('#next');
  const message = await work.textContent('#message');
  report('a size above the largest is refused', message.includes('Type a size'), message);
  await work.fill('#size', String(limits.currentSizeMB + 1024));
  await walk.click('#next');
  await walk.shown('Extend logical drive: save');
  // The size page again, as the changed image has it; going on from it unchanged posts nothing.
  work = await walk.click('#back');
  await walk.shown('Extend logical drive: size');
  result.after = await work.evaluate(() => ({ oldSizeBlocks, currentSizeMB, maxSizeMB }));
  report('the page shows the new size', result.after.currentSizeMB === limits.currentSizeMB + 1024,
    JSON.stringify(result.after));
  await walk.click('#next');
  await walk.shown('Extend logical drive: save');
  await walk.click('#save');
  await walk.shown('Assisted tasks');
}

run(walk, async () => {
  if (which === 'delete-back') await deletion(true);
  else if (which === 'delete') await deletion(false);
  else if (which === 'migrate') await migration();
  else if (which === 'extend') await extension();
  else report('a known walk', false, which);
  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
