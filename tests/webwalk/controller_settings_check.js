// Checks the controller-settings walk against the read-backs before and
// after it: the first controller's priorities and ratio, the second logical
// drive's accelerator, the external controller's box name, and no other change.
// Usage: node controller_settings_check.js <result file> <read-back before> <read-back after>
'use strict';
const { readCheck } = require('./readback_check');

const { shown, before, after, expect, end } = readCheck(...process.argv.slice(2));

// The priority codes the controller keeps: high 118, low 0.
const n = String(shown.place);
const settings = before.find((l) => l.startsWith(n + ' settings '));
const want = new Map();
if (settings) {
  const f = settings.split(' ');
  f[f.indexOf('rebuild') + 1] = '0';
  if (shown.expand === 'HIGH') f[f.indexOf('expand') + 1] = '118';
  if (shown.ratio === '25/75') f[f.indexOf('cache') + 1] = '25/75';
  want.set(settings, f.join(' '));
}
// The logical drive whose box was unchecked: its number is the key's last part.
const number = shown.drive ? String(Number(shown.drive.match(/LD(\d+)-$/)[1])) : null;
const drive = before.find((l) => l.startsWith(n + ' logical ' + number + ' '));
expect('the unchecked drive is in the read-back', drive !== undefined, shown.drive);
if (drive) want.set(drive, drive.replace(/ accelerator \d /, ' accelerator 0 '));
const box = before.find((l) => /^\d+ box /.test(l) && l.endsWith(' ' + shown.oldBox));
expect('the external controller\'s old box name is read back', box !== undefined, shown.oldBox);
if (box) want.set(box, box.split(' box ')[0] + ' box RACK 7');

const expected = before.map((l) => want.get(l) || l).sort();
const missing = expected.filter((l) => !after.includes(l));
const extra = after.filter((l) => !expected.includes(l));
expect('the read-back shows each setting and nothing else changed', missing.length === 0 && extra.length === 0,
  'missing ' + JSON.stringify(missing) + ', not expected ' + JSON.stringify(extra));
end();
