// Checks a walk of advanced mode against the read-back of the machine before
// and after it: what the pages chose is what the first controller holds, and
// nothing else changed.
// Usage: node advanced_check.js <scenario> <result file> <read-back before> <read-back after>
'use strict';
const fs = require('fs');

const { readCheck } = require('./readback_check');

const [scenario, resultFile, beforeFile, afterFile] = process.argv.slice(2);
const { shown, before, after, expect, end } = readCheck(resultFile, beforeFile, afterFile);
// Nothing to compare with is a failure too.
function expectEqual(name, got, want) {
  expect(name, want !== undefined && JSON.stringify(got) === JSON.stringify(want),
    'got ' + JSON.stringify(got) + ', want ' + JSON.stringify(want));
}

// The lines of the walk's controller of a kind, split into words.
const n = shown.controller + ' ';
const of = (lines, kind) => lines.filter((l) => l.startsWith(n + kind + ' ')).map((l) => l.split(' '));
const field = (words, name) => (words.includes(name) ? words[words.indexOf(name) + 1] : undefined);
// Every line of the other controllers, and of the walk's one those of the kinds given.
const others = (lines, kinds) => lines.filter((l) => !l.startsWith(n) || kinds.every((k) => !l.startsWith(n + k + ' ')));
const unchanged = (kinds) => expectEqual('nothing else changed', others(after, kinds), others(before, kinds));

// The controller's RAID codes of the choice texts.
const raidCode = { RAID0: '0', RAID4: '1', RAID1: '2', RAID5: '3', RAIDDPS: '5' };
// The number of a logical drive's focus key.
const driveNumber = (key) => String(Number(/LD(\d{4})-/.exec(key)[1]));

const checks = {
  mode() {
    const kinds = shown.selected.map((s) => s.type);
    expectEqual('the controller, an array, a logical drive and a physical drive were selected', kinds, [0, 1, 2, 3]);
    for (const s of shown.selected) {
      const ids = s.tasks.map((t) => t.id);
      expect('the tasks of ' + s.key + ' offer More Information',
        s.tasks.some((t) => t.link.startsWith('javascript: return OpenMoreInfoWindow')), JSON.stringify(ids));
      const wanted = { 0: 'CONTROLLER_SETTINGS', 1: 'DELETE_ARRAY', 2: 'DELETE_LDRIVE' }[s.type];
      if (wanted) expect('the tasks of ' + s.key + ' hold ' + wanted, ids.includes(wanted), JSON.stringify(ids));
      expect('the selected name of ' + s.key, s.name !== '', JSON.stringify(s));
    }
    const arrays = of(after, 'array').length, drives = of(after, 'logical').length;
    expect('the controller has arrays and logical drives to select', arrays > 0 && drives > 0, after.join('\n'));
    unchanged([]);
  },

  create() {
    const added = of(after, 'logical').filter((w) => !before.includes(w.join(' ')));
    expectEqual('one logical drive was made', added.length, 1);
    if (added.length !== 1) return;
    const d = added[0];
    expectEqual('its RAID level', field(d, 'raid'), raidCode[shown.raid]);
    if (shown.stripe) expectEqual('its stripe size', field(d, 'stripe'), shown.stripe);
    expectEqual('its accelerator', field(d, 'accelerator'), String(shown.accelerator));
    const size = Number(field(d, 'size')), chosen = shown.sizeMB * 2048;
    expect('its size is the one chosen', size <= chosen && size > chosen * 0.99, size + ' for ' + chosen);
    expect('the size lay inside the limits', shown.sizeMB >= shown.limits.minSizeMB && shown.sizeMB <= shown.limits.maxSizeMB,
      JSON.stringify(shown.limits));
    unchanged(['logical']);
  },

  settings() {
    const priority = { HIGH: ['118', '128'], MEDIUM: ['64'], LOW: ['0'] };
    const [s] = of(after, 'settings');
    expect('the rebuild priority', priority[shown.rebuild].includes(field(s, 'rebuild')), s.join(' '));
    const reread = JSON.parse(fs.readFileSync(resultFile.replace(/shown\.json$/, 'reread.json'), 'utf8'));
    expectEqual('the accelerator ratio a fresh daemon shows', reread.ratio, shown.ratio);
    expectEqual('the rebuild priority a fresh daemon shows', reread.rebuild, shown.rebuild);
    expectEqual('the delay a fresh daemon shows', reread.delay, shown.delay);
    // The controller keeps the delay in tenths of a second.
  expectEqual('the surface-scan delay', field(s, 'surface'), '150');
    const off = of(after, 'logical').find((w) => field(w, 'logical') === driveNumber(shown.cacheOff));
    expectEqual('the accelerator of ' + shown.cacheOff, off && field(off, 'accelerator'), '0');
    const rest = (lines) => of(lines, 'logical').filter((w) => field(w, 'logical') !== driveNumber(shown.cacheOff)).map((w) => w.join(' '));
    expectEqual('the other logical drives are as they were', rest(after), rest(before));
    unchanged(['settings', 'logical']);
  },

  'settings-accelerator'() {
    const priority = { HIGH: ['118', '128'], MEDIUM: ['64'], LOW: ['0'] };
    const [s] = of(after, 'settings');
    expect('the expand priority', s && priority[shown.expand].includes(field(s, 'expand')), s && s.join(' '));
    const number = driveNumber(shown.cacheOn);
    for (const w of of(after, 'logical'))
      expectEqual('the accelerator of logical drive ' + field(w, 'logical'), field(w, 'accelerator'),
        field(w, 'logical') === number ? '1' : '0');
    unchanged(['settings', 'logical']);
  },

  // The form showed the one ratio the capture reads; the capture of slot 3
  // differs in the expand priority alone.
  'settings-ida'() {
    const section = (file) => {
      const text = fs.readFileSync(file, 'utf8');
      const start = text.indexOf('Controller= Slot 3\n');
      return start < 0 ? [] : text.slice(start, text.indexOf('\n\n', start)).split('\n');
    };
    const dir = resultFile.replace(/[^/]*$/, '');
    const was = section(dir + 'capture-before.ini'), now = section(dir + 'capture-after.ini');
    const key = (lines, name) => (lines.find((l) => l.startsWith(name + '= ')) || '').slice(name.length + 2);
    expect('the capture holds slot 3', was.length > 0 && now.length > 0, JSON.stringify([was, now]));
    expectEqual('the one ratio offered is the one the controller holds', shown.offered.ratios,
      [key(was, 'ReadCache') + 'P' + key(was, 'WriteCache')]);
    expectEqual('and it is the one selected', shown.offered.ratio, shown.offered.ratios[0]);
    const word = { HIGH: 'High', MEDIUM: 'Medium', LOW: 'Low' }[shown.expand];
    expectEqual('the expand priority saved', key(now, 'ExpandPriority'), word);
    expectEqual('nothing else of slot 3 changed', now.filter((l) => !l.startsWith('ExpandPriority= ')),
      was.filter((l) => !l.startsWith('ExpandPriority= ')));
    unchanged(['settings']);
  },

  migrate() {
    const number = driveNumber(shown.drive);
    const d = of(after, 'logical').find((w) => field(w, 'logical') === number);
    expectEqual('the migrated RAID level', d && field(d, 'raid'), raidCode[shown.raid]);
    expectEqual('the migrated stripe size', d && field(d, 'stripe'), shown.stripe);
    const rest = (lines) => of(lines, 'logical').filter((w) => field(w, 'logical') !== number).map((w) => w.join(' '));
    expectEqual('the other logical drives are as they were', rest(after), rest(before));
    unchanged(['logical']);
  },

  extend() {
    const number = driveNumber(shown.drive);
    const size = (lines) => Number(field(of(lines, 'logical').find((w) => field(w, 'logical') === number) || [], 'size'));
    const chosen = shown.sizeMB * 2048;
    expect('the drive grew to the size chosen', size(before) < size(after) && size(after) <= chosen && size(after) > chosen * 0.99,
      size(before) + ' to ' + size(after) + ' for ' + chosen);
    const rest = (lines) => of(lines, 'logical').filter((w) => field(w, 'logical') !== number).map((w) => w.join(' '));
    expectEqual('the other logical drives are as they were', rest(after), rest(before));
    unchanged(['logical']);
  },

  accelerator() {
    const number = driveNumber(shown.cacheOff);
    const d = of(after, 'logical').find((w) => field(w, 'logical') === number);
    expectEqual('the accelerator of ' + shown.cacheOff, d && field(d, 'accelerator'), '0');
    const rest = (lines) => of(lines, 'logical').filter((w) => field(w, 'logical') !== number).map((w) => w.join(' '));
    expectEqual('the other logical drives are as they were', rest(after), rest(before));
    unchanged(['logical']);
  },

  'delete-ldrive'() {
    const number = driveNumber(shown.target);
    const drive = of(before, 'logical').find((w) => field(w, 'logical') === number);
    expect('the logical drive was there', drive !== undefined, before.join('\n'));
    expect('the logical drive is gone', !of(after, 'logical').some((w) => field(w, 'logical') === number), after.join('\n'));
    const rest = (lines) => of(lines, 'logical').filter((w) => field(w, 'logical') !== number).map((w) => w.join(' '));
    expectEqual('the other logical drives are as they were', rest(after), rest(before));
    // An array left without a logical drive goes with it.
    const letter = drive && field(drive, 'array');
    const alone = !of(before, 'logical').some((w) => field(w, 'logical') !== number && field(w, 'array') === letter);
    const arrays = (lines) => of(lines, 'array').filter((w) => !alone || w[2] !== letter).map((w) => w.join(' '));
    expectEqual('the other arrays are as they were', arrays(after), arrays(before));
    unchanged(['logical', 'array']);
  },

  'remove-spares'() {
    const arrays = of(after, 'array');
    expect('no array has a spare', arrays.every((w) => w[w.length - 1] === 'spares'), arrays.map((w) => w.join(' ')).join('\n'));
    expectEqual('the arrays are as they were', arrays.map((w) => w.join(' ')), of(before, 'array').map((w) => w.join(' ')));
    unchanged([]);
  },

  'delete-array'() {
    expectEqual('one array less', of(after, 'array').length, of(before, 'array').length - 1);
    const kept = of(before, 'array').slice(0, -1).map((w) => w.slice(3).join(' '));
    expectEqual('the other arrays keep their drives', of(after, 'array').map((w) => w.slice(3).join(' ')), kept);
    unchanged(['array', 'logical']);
  },

  clear() {
    expectEqual('no array is left', of(after, 'array').length, 0);
    expectEqual('no logical drive is left', of(after, 'logical').length, 0);
    unchanged(['array', 'logical', 'settings']);
  },
};

checks[scenario]();
end();
