// Checks the person walk against the read-backs before and after it: the
// expand priority of the controller it set, and no other change.
// Usage: node person_check.js <result file> <read-back before> <read-back after>
'use strict';
const { readCheck } = require('./readback_check');

const { shown, before, after, expect, end } = readCheck(...process.argv.slice(2));

// The priority code the controller keeps for high: 118.
const n = String(shown.place);
const settings = before.find((l) => l.startsWith(n + ' settings '));
expect('the controller\'s settings are read back', settings !== undefined, n);
const want = new Map();
if (settings) {
  const f = settings.split(' ');
  f[f.indexOf('expand') + 1] = '118';
  want.set(settings, f.join(' '));
}
const expected = before.map((l) => want.get(l) || l).sort();
const missing = expected.filter((l) => !after.includes(l));
const extra = after.filter((l) => !expected.includes(l));
expect('the read-back shows the expand priority and nothing else changed', missing.length === 0 && extra.length === 0,
  'missing ' + JSON.stringify(missing) + ', not expected ' + JSON.stringify(extra));
end();
