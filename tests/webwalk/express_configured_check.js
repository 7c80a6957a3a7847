// Checks the walk "express, configured controller": after the save the
// controller holds its logical drives as they were (numbers, RAID codes,
// sizes) and exactly what the view showed; the other controllers are as
// they were.
// Usage: node express_configured_check.js <result file> <read-back before> <read-back after> <controller>
'use strict';
const fs = require('fs');
const { FromView, FromReadback, ReadLines, OtherControllers, ExpectEqual } = require('./configuration');

const [resultFile, beforeFile, afterFile, n] = process.argv.slice(2);
const shown = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
const before = ReadLines(beforeFile);
const after = ReadLines(afterFile);
const drives = (lines) => lines.filter((l) => l.startsWith(n + ' logical ')).map((l) => l.split(' '))
  .map((w) => w[2] + ' raid ' + w[6] + ' size ' + w[10]);

const had = drives(before);
let ok = ExpectEqual('the controller had two logical drives', had.length, 2);
ok = ExpectEqual('they are kept with their numbers, RAID codes and sizes',
  drives(after).filter((d) => had.includes(d)), had) && ok;
const view = FromView(shown.logical, shown.physical);
ok = ExpectEqual('the controller holds what the view showed', FromReadback(after, n), view) && ok;
ok = ExpectEqual('the view showed something new', view.logical.length > had.length, true) && ok;
ok = ExpectEqual('the other controllers are as they were', OtherControllers(after, n), OtherControllers(before, n)) && ok;
process.exit(ok ? 0 : 1);
