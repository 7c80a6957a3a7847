// Checks the create-logical-drive walk against the read-backs before and
// after it: one new logical drive on the first controller's RAID 5 array with
// the walk's RAID level, stripe, size and accelerator, and nothing else changed.
// Usage: node create_ldrive_check.js <result file> <read-back before> <read-back after>
'use strict';
const { readCheck } = require('./readback_check');

const { shown, before, after, expect, end } = readCheck(...process.argv.slice(2));

const added = after.filter((l) => !before.includes(l));
const removed = before.filter((l) => !after.includes(l));
expect('no line of the read-back is gone', removed.length === 0, JSON.stringify(removed));
expect('one line is new', added.length === 1, JSON.stringify(added));
const fields = (added[0] || '').split(' ');
const value = (name) => fields[fields.indexOf(name) + 1];
const n = String(shown.place);
expect('it is a logical drive of the first controller', fields[0] === n && fields[1] === 'logical', added[0]);
expect('the third logical drive', value('logical') === '2', added[0]);
expect('on the RAID 5 array', value('array') === 'A', added[0]);
expect('RAID code 3', value('raid') === '3', added[0]);
if (shown.stripe !== null) expect('the chosen stripe', Number(value('stripe')) === shown.stripe, added[0] + ' ' + shown.stripe);
expect('the size the size step showed', Number(value('size')) === shown.size, added[0] + ' ' + shown.size);
expect('the accelerator on', value('accelerator') === '1', added[0]);
expect('the other two logical drives unchanged',
  after.filter((l) => l.startsWith(n + ' logical ')).length === 3 &&
  before.filter((l) => l.startsWith(n + ' logical ')).every((l) => after.includes(l)), JSON.stringify(after));
end();
