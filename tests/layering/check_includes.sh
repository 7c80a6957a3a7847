#!/usr/bin/env bash
# Fails when a folder includes a header of a folder ranked above it, so that
# the libraries depend one way, down the stack.
#   check_includes.sh [ROOT]     check the tree at ROOT (default: this checkout)
#   check_includes.sh --self-test  check the fixture beside this script and
#                                  compare the findings with what it expects
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Folders (from the top of the tree) and their ranks come from the stack's one
# table, layers.txt at the top of this checkout, also for the fixture; a folder
# may include only folders of its own rank or below. The longest matching folder
# wins, so a room of a folder can stand lower than the folder itself. Rows of
# rank - stand outside the stack and are not checked.
layers=$here/../../layers.txt
ranks=()
while read -r rank folder _; do
  [[ -z $rank || $rank == \#* || $rank == - ]] && continue
  ranks+=("$folder $rank")
done <"$layers"
# A unit test (*_test.cpp) beside its unit drives the real chain above it, so in these folders it
# stands at the rank of the folder's highest room; nothing includes a test.
test_tops=(webserver)
# Besides a file's own folder and the ranked folders, quoted includes are
# looked up here.
extra_roots=(include sbx)

if [ "${1:-}" = "--self-test" ]; then
  fixture=$here/fixture
  if diff -u "$fixture/expected.txt" <("$0" "$fixture"; echo "exit $?"); then
    echo "self-test passed"
    exit 0
  fi
  echo "self-test failed: the findings above differ from $fixture/expected.txt" >&2
  exit 1
fi

root=$(cd "${1:-$here/../..}" && pwd) || exit 2
cd "$root" || exit 2

folders=()
declare -A rank_of
for row in "${ranks[@]}"; do
  read -r folder rank <<<"$row"
  folders+=("$folder")
  rank_of[$folder]=$rank
done
# The highest rank of the folders under each of test_tops.
declare -A top_rank_of
for t in "${test_tops[@]}"; do
  top_rank_of[$t]=0
  for f in "${folders[@]}"; do
    if [[ $f == "$t" || $f == "$t"/* ]] && [ "${rank_of[$f]}" -gt "${top_rank_of[$t]}" ]; then
      top_rank_of[$t]=${rank_of[$f]}
    fi
  done
done
# Lower folders are tried first, so a name found low never counts as high.
mapfile -t roots < <(for row in "${ranks[@]}"; do echo "$row"; done | sort -k2,2n | awk '{print $1}')
roots=("${extra_roots[@]}" "${roots[@]}")

# Prints the ranked folder a path lies in, or nothing.
folder_of() {
  local path=$1 best="" f
  for f in "${folders[@]}"; do
    if [[ $path == "$f" || $path == "$f"/* ]] && [ ${#f} -gt ${#best} ]; then
      best=$f
    fi
  done
  printf '%s' "$best"
}

# Prints the file a quoted include of $1 names, or nothing.
resolve() {
  local from=$1 name=$2 r
  local dir=${from%/*}
  if [ -f "$dir/$name" ]; then
    realpath -m --relative-to=. "$dir/$name"
    return
  fi
  for r in "${roots[@]}"; do
    if [ -f "$r/$name" ]; then
      realpath -m --relative-to=. "$r/$name"
      return
    fi
  done
}

found=0
for top in "${folders[@]}"; do
  [ -d "$top" ] || continue
  while IFS= read -r -d '' file; do
    from=$(folder_of "$file")
    [ "$from" = "$top" ] || continue
    from_rank=${rank_of[$from]}
    if [[ $file == *_test.cpp ]]; then
      for t in "${test_tops[@]}"; do
        [[ $file == "$t"/* ]] && from_rank=${top_rank_of[$t]}
      done
    fi
    while IFS=: read -r line name; do
      target=$(resolve "$file" "$name")
      [ -n "$target" ] || continue
      to=$(folder_of "$target")
      [ -n "$to" ] || continue
      if [ "${rank_of[$to]}" -gt "$from_rank" ]; then
        echo "$file:$line: $from includes $target of $to, which stands above it"
        found=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done < <(find "$top" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print0 | sort -z)
done
exit $found
