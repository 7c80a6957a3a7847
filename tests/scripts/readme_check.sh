#!/usr/bin/env bash
# The README's list of what the system does not do, against the texts the UI
# shows and the README of the test tools.
# Usage: readme_check.sh <top folder>
set -u
top=$1
failures=0
report() {  # report NAME OK DETAIL
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; failures=$((failures + 1)); fi
}
# The section as one line, so that a phrase may break across lines.
section=$(sed -n '/^## What the system does not do/,/^## /p' "$top/README.md" | tr '\n' ' ' | tr -s ' ')
text_of() { sed -n "s/^  \"$1\": \"\(.*\)\",\$/\1/p" "$top/webcontent/texts.js"; }

# The tasks it says are never offered, by the names the task list would show.
for tag in PX_TAG_ASSIGN_SPARE_ARRAY PX_TAG_REMOVE_SPARE_ARRAY; do
  name=$(text_of "$tag")
  [ -n "$name" ] && [[ $section == *"\"$name\""* ]]
  report "names the task $tag as \"$name\"" $? "not in: $section"
done
[[ $section == *"\"$(text_of PX_TAG_SPARE_MANAGEMENT)\""* ]]
report "names the spare task that is offered" $? "not in: $section"
while IFS='|' read -r name phrase; do
  [[ $section == *"$phrase"* ]]
  report "$name" $? "no '$phrase' in: $section"
done <<'CASES'
says it ran only on the simulated machine|never against real controllers and drivers
says SSPState= Enable alone changes nothing on the second generation|`SSPState= Enable` alone changes nothing
says two controllers through CISS controllers cannot be applied from one capture|captured as "WWN " with no name
CASES
# A test tool's behaviour belongs to the tests' README.
! grep -q 'READBACK_DIGEST_KEY' "$top/README.md"
report "the main README leaves readback to the tests" $? "$(grep -n READBACK_DIGEST_KEY "$top/README.md")"
grep -q 'READBACK_DIGEST_KEY' "$top/tests/webwalk/README.md"
report "tests/webwalk/README.md tells what readback prints of a switch" $? "not there"
echo "$failures failures"
[ $failures = 0 ]
