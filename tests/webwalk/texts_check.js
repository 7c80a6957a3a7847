// Every page-text tag the program writes (each "PX_" name, the few without
// "TAG_" too) has a text in the stand-in's table,
// and every text of the table is a string.
// Usage: node texts_check.js <sbx folder> <texts.js>
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [sources, textsFile] = process.argv.slice(2);
const context = {};
vm.createContext(context);
vm.runInContext(fs.readFileSync(textsFile, 'utf8') + '\nthis.table = pageTexts;', context);
const table = context.table;

// The program's own sources: not its tests and their stand-ins.
function* files(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'testing') yield* files(file);
    } else if (/\.(cpp|h)$/.test(entry.name) && !/_test\.cpp$/.test(entry.name)) {
      yield file;
    }
  }
}

const missing = new Map();
let tags = 0;
for (const file of files(sources)) {
  for (const [tag] of fs.readFileSync(file, 'utf8').matchAll(/\bPX_[A-Z0-9_]+(?<!_)(?![A-Z0-9_])/g)) {
    ++tags;
    if (!Object.prototype.hasOwnProperty.call(table, tag)) missing.set(tag, path.relative(sources, file));
  }
}
const notText = Object.keys(table).filter((tag) => typeof table[tag] !== 'string');
for (const [tag, file] of missing) console.log('no text for ' + tag + ' (' + file + ')');
for (const tag of notText) console.log('not a text: ' + tag);
console.log(tags + ' tags read, ' + missing.size + ' without a text');
process.exit(tags > 0 && missing.size === 0 && notText.length === 0 ? 0 : 1);
