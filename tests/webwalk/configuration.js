// One shape for a controller's configuration, made either from the two trees
// of the configuration view or from the read-back's lines, so a walk checks
// that the controller holds what the view showed.
'use strict';
const fs = require('fs');

const ItemType = { array: 1, logicalDrive: 2, physicalDrive: 3, unassignedDrive: 6 };
// The RAID codes of the configuration block by the names the view shows.
const kRaidCodes = { RAID0: 0, RAID4: 1, 'RAID 1+0': 2, RAID5: 3, Raiddps: 5 };

// "Port 2:ID 3" is bus 1, target 3: ports count from 1.
function Location(text) {
  const m = text.match(/Port (\d+):ID (\d+)/);
  return m ? (Number(m[1]) - 1) + ':' + m[2] : text;
}

// { arrays: { A: { data: [...], spares: [...] } }, logical: ["0 A 3", ...] },
// every list sorted.
function FromView(logical, physical) {
  const arrays = {};
  const logicalDrives = [];
  let array = null;
  for (const o of logical) {
    if (o.type === ItemType.array) array = o.text.match(/^Array (\w)/)[1];
    if (o.type !== ItemType.logicalDrive) continue;
    const m = o.text.match(/^Logical drive (\d+) \(.*, (\w+|RAID 1\+0)\)$/);
    logicalDrives.push(m ? (Number(m[1]) - 1) + ' ' + array + ' ' + kRaidCodes[m[2]] : o.text);
  }
  array = null;
  for (const o of physical) {
    if (o.type === ItemType.array) {
      array = o.text.match(/^Array (\w)/)[1];
      arrays[array] = { data: [], spares: [] };
    } else if (o.type === ItemType.physicalDrive && o.level === 2 && array !== null) {
      arrays[array][/ spare drive at /.test(o.text) ? 'spares' : 'data'].push(Location(o.text));
    }
  }
  return Sorted({ arrays, logical: logicalDrives });
}

// The same of controller n from the read-back's lines.
function FromReadback(lines, n) {
  const arrays = {};
  const logical = [];
  for (const line of lines) {
    const w = line.split(' ');
    if (w[0] !== String(n)) continue;
    if (w[1] === 'array') {
      const spares = w.indexOf('spares');
      arrays[w[2]] = { data: w.slice(4, spares), spares: w.slice(spares + 1) };
    } else if (w[1] === 'logical') {
      logical.push(w[2] + ' ' + w[4] + ' ' + w[6]);
    }
  }
  return Sorted({ arrays, logical });
}

function Sorted(configuration) {
  for (const a of Object.values(configuration.arrays)) {
    a.data.sort();
    a.spares.sort();
  }
  configuration.logical.sort();
  const arrays = {};
  for (const letter of Object.keys(configuration.arrays).sort()) arrays[letter] = configuration.arrays[letter];
  return { arrays, logical: configuration.logical };
}

function ReadLines(file) { return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l !== ''); }

// The read-back's lines of every controller but n.
function OtherControllers(lines, n) { return lines.filter((l) => l.split(' ')[0] !== String(n)); }

// Compares and prints like the walks; returns whether both are equal.
function ExpectEqual(name, got, want) {
  const ok = JSON.stringify(got) === JSON.stringify(want);
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want)));
  return ok;
}

module.exports = { FromView, FromReadback, ReadLines, OtherControllers, ExpectEqual, ItemType };
