// Shared by the checks of the wizard walks: the walk's result, the read-back
// lines before and after it, and the counted checks.
'use strict';
const fs = require('fs');
const { ReadLines } = require('./configuration');

function readCheck(resultFile, beforeFile, afterFile) {
  let failures = 0;
  return {
    shown: JSON.parse(fs.readFileSync(resultFile, 'utf8')),
    before: ReadLines(beforeFile),
    after: ReadLines(afterFile),
    expect(name, ok, detail) {
      console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
      if (!ok) ++failures;
    },
    end() {
      console.log(failures + ' failures');
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}

module.exports = { readCheck };
