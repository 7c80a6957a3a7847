#!/usr/bin/env bash
# The More Information window and the progress page in headless Chromium against the daemon on
# a copy of the example machine, with a hostile box name on the external controller behind the
# second Fibre Channel adapter (the model keeps 24 characters of it).
# Usage: moreinfo_walk.sh <bin folder> <example machine>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/daemon.sh"
sed -i 's|^chassis-serial = "CHS7700-0311"$|chassis-serial = "<!#/etc/passwd>\\"\\\\</script>"|' machine.txt
grep -qF 'chassis-serial = "<!#/etc/passwd>\"\\</script>"' machine.txt || { echo "the box name is not in the machine file"; exit 1; }
need_browser
walk_daemon "the walk" "stopped" "$here/moreinfo_walk.js" "$base" administrator secret '<!#/etc/passwd>"\</scrip'
finish
