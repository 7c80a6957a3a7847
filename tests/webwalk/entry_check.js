// Checks what the entry walk showed against the read-back of the machine
// after the walk: the controllers, the first controller's tasks, and its
// arrays, logical drives and drives in the two trees.
// Usage: node entry_check.js <result file> <read-back file>
'use strict';
const fs = require('fs');

const [resultFile, readbackFile] = process.argv.slice(2);
const shown = JSON.parse(fs.readFileSync(resultFile, 'utf8'));
const lines = fs.readFileSync(readbackFile, 'utf8').split('\n').filter((l) => l !== '');

let failures = 0;
function expectEqual(name, got, want) {
  const ok = JSON.stringify(got) === JSON.stringify(want);
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want)));
  if (!ok) ++failures;
}
const sorted = (list) => [...list].sort();
const of = (n, kind) => lines.filter((l) => l.startsWith(n + ' ' + kind + ' ')).map((l) => l.split(' '));

const controllers = lines.filter((l) => /^\d+ controller( |$)/.test(l)).length;
expectEqual('the controller choice lists every controller', shown.controllers.length, controllers);

// Express configuration of a configured controller, then advanced and assisted configuration.
expectEqual('the tasks of the first controller', shown.tasks, ['LB-CC00.htm', 'AV-Mode.htm', 'UB-00.htm']);

const ItemType = { array: 1, logicalDrive: 2, physicalDrive: 3, unassignedDrive: 6 };
const texts = (tree, types) => tree.filter((o) => types.includes(o.type)).map((o) => o.text);

expectEqual('the arrays of the logical tree',
  sorted(texts(shown.logical, [ItemType.array]).map((t) => t.match(/^Array (\w)/)[1])),
  sorted(of(1, 'array').map((w) => w[2])));
expectEqual('the logical drives of the logical tree',
  sorted(texts(shown.logical, [ItemType.logicalDrive]).map((t) => String(Number(t.match(/^Logical drive (\d+)/)[1]) - 1))),
  sorted(of(1, 'logical').map((w) => w[2])));
expectEqual('no drive in the logical tree but those in no array',
  texts(shown.logical, [ItemType.physicalDrive]), []);
// Ports count from 1, buses from 0.
expectEqual('the drives of the physical tree',
  sorted(texts(shown.physical, [ItemType.physicalDrive, ItemType.unassignedDrive]).map((t) => {
    const m = t.match(/Port (\d+):ID (\d+)/);
    return m ? (Number(m[1]) - 1) + ':' + m[2] : t;
  })),
  sorted(of(1, 'drive').map((w) => w[2])));
expectEqual('no logical drive in the physical tree', texts(shown.physical, [ItemType.logicalDrive]), []);
console.log(failures + ' failures');
process.exit(failures === 0 ? 0 : 1);
