// Checks the walk "express, new controller" against the read-backs after it:
// answering NO leaves no array; answering YES the arrays, spare and logical
// drives (RAID 5) the view showed.
// Usage: node express_check.js <result file> <read-back after NO> <read-back after YES>
'use strict';
const fs = require('fs');
const { FromView, FromReadback, ReadLines, ExpectEqual } = require('./configuration');

const [resultFile, noFile, yesFile] = process.argv.slice(2);
const shown = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
const view = FromView(shown.logical, shown.physical);
let ok = ExpectEqual('no array after NO', FromReadback(ReadLines(noFile), 1), { arrays: {}, logical: [] });
ok = ExpectEqual('the controller holds what the view showed', FromReadback(ReadLines(yesFile), 1), view) && ok;
const spares = Object.values(view.arrays).reduce((n, a) => n + a.spares.length, 0);
ok = ExpectEqual('the view showed one spare', spares, 1) && ok;
ok = ExpectEqual('every logical drive is RAID 5', view.logical.map((l) => l.split(' ')[2]).filter((c) => c !== '3'), []) && ok;
ok = ExpectEqual('the view showed a logical drive', view.logical.length > 0, true) && ok;
process.exit(ok ? 0 : 1);
