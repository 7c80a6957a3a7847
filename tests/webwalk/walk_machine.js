// Writes a walk's machine: a copy of the example machine with the changes the
// walk needs, each made where the example has the text it replaces.
// Usage: node walk_machine.js <example machine> <ssp2|ssp1|switch> <machine file>
'use strict';
const fs = require('fs');

const [example, kind, out] = process.argv.slice(2);
let machine = fs.readFileSync(example, 'utf8');

// Replaces the first text after the section header; fails when it is not there.
function replace(section, from, to) {
  const at = machine.indexOf(section);
  const where = at < 0 ? -1 : machine.indexOf(from, at);
  if (where < 0) throw new Error('no "' + from + '" in ' + section + ' of ' + example);
  machine = machine.slice(0, where) + to + machine.slice(where + from.length);
}

// The switch module's 352-byte configuration block in hex: the link state
// at 2 (0x8000 active), IP address, gateway and subnet mask at 4, 8 and 12,
// the name at 32 and the read and write community strings at 288 and 320.
function switchBlock({ address, gateway, mask, name, read, write }) {
  const block = Buffer.alloc(352);
  block[2] = 0x80;
  [address, gateway, mask].forEach((bytes, n) => bytes.forEach((b, i) => { block[4 + 4 * n + i] = b; }));
  block.write(name, 32, 'latin1');
  block.write(read, 288, 'latin1');
  block.write(write, 320, 'latin1');
  return block.toString('hex');
}

if (kind === 'ssp2') {
  // The controller behind the second Fibre Channel adapter offers three host
  // modes and has one host logged in.
  replace('[adapter 1 node 0]', 'host-mode = mode=0 name="DEFAULT"\n',
    'host-mode = mode=0 name="DEFAULT"\nhost-mode = mode=1 name="WINDOWS"\nhost-mode = mode=2 name="LINUX"\n' +
    'initiator = 2100001086a1b2c30000000000000000\n');
} else if (kind === 'ssp1') {
  // The external controller behind the second CISS controller is of the
  // family with per-drive lists; its CISS controller names this machine's
  // adapter in its stored parameters.
  replace('[controller 1]', 'firmware = "1.66"',
    'firmware = "2.34"\nstored = command=0x64 unit=0 size=512 data=' + '0'.repeat(280) + '500508B2007100A0');
  replace('[controller 1 remote 0]', 'product="QBX7700         " type=0x0C\nfirmware = "3.02"',
    'product="ARRAY CONTROLLER" type=0x0C\nfirmware = "3.00"');
  replace('[controller 1 remote 0]', 'access-control = 2', 'access-control = 1');
} else if (kind === 'switch') {
  // The switch module behind the first Fibre Channel adapter is on the
  // fabric of the external controller there, in its second slot, with its
  // link up and a name that is no harmless text.
  const block = switchBlock({
    address: [192, 168, 1, 20], gateway: [192, 168, 1, 254], mask: [255, 255, 255, 0],
    name: 'a"b</script><!#x>\r', read: 'stored-read-community', write: 'stored-write-community',
  });
  replace('[adapter 0 node 2]', 'names = node=100000051e0a0b0c port=200000051e0a0b0c\nanswers = switch\n',
    'names = node=100000051e0a0b0c port=500508b200c0ffe8\nanswers = switch\nswitch = ' + block + '\n');
} else {
  throw new Error('no walk machine ' + kind);
}
fs.writeFileSync(out, machine);
