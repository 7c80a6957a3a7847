// Opens the More Information window and the progress page in headless
// Chromium as a logged-in user, from the application's frame: a logical
// drive's and a physical drive's titles and rows, and the window of a
// controller whose box name carries server and script markup.
// Usage: node moreinfo_walk.js <base URL> <user> <password> <shown box name>
'use strict';
const { Walk, run } = require('./browser');

const [base, user, password, boxName] = process.argv.slice(2);
const walk = new Walk('moreinfo', base, null);
const report = (name, ok, detail) => walk.report(name, ok, detail);

// The page stamp of the last page, which every later post carries as the
// application's own forms do.
let stamp = '';
async function postStamped(action, fields) {
  const work = await walk.post(action, stamp ? { ...fields, TAG: stamp } : fields);
  stamp = (await work.evaluate(() => (typeof userTag === 'undefined' ? '' : userTag))) || stamp;
  return work;
}

// What a window shows: its title, its heading and its rows, blanks as the browser shows them.
async function shown(frame) {
  const text = await frame.evaluate(() => document.title + ' ' + document.body.textContent);
  report('no page-text tag in the window ' + (await frame.title()), !text.includes('PX_TAG_'), text.slice(0, 300));
  return frame.evaluate(() => ({
    title: document.title,
    heading: (document.getElementById('title') || {}).textContent,
    rows: [...document.querySelectorAll('#rows .entry')].map((e) =>
      [...e.children].map((cell) => cell.textContent.replace(/\u00a0/g, ' ')).join(' = ')),
    scripts: document.querySelectorAll('script').length,
    text: document.body.textContent,
  }));
}

run(walk, async () => {
  await walk.open(user, password);
  const choices = await walk.list();
  const [first, boxed] = await choices.evaluate(() => [
    option.find((o) => o.slot === '2').focusTag,
    (option.find((o) => String(o.name.parm[1]).startsWith('&lt;!#/etc/passwd')) || {}).focusTag,
  ]);
  // A discovery key's window is its controller's; the focus tag names the controller of the image.
  const controller = await (await postStamped('/SBX-QN/MOREINFO.htm', { SOURCE: 'CC-00', FOCUS: first }))
    .evaluate(() => focusTag);
  report('the first controller has a key', /^CTR\d{4}-$/.test(controller), controller);

  const ldrive = controller + 'ARY0000-LD0000-';
  const drive = await shown(await postStamped('/SBX-QN/MOREINFO.htm', { SOURCE: 'CC-00', FOCUS: ldrive }));
  report('the logical drive\'s titles',
    drive.title === 'More information for Logical drive 1' && drive.heading === 'Logical drive 1', JSON.stringify(drive));
  for (const row of ['Array = A', 'Logical drive = 1', 'Fault tolerance = RAID5', 'Status = Ok'])
    report('the logical drive\'s row ' + row, drive.rows.includes(row), JSON.stringify(drive.rows));

  const progress = await postStamped('/SBX-QN/EXPANSION-PROG.htm', { SOURCE: 'MOREINFO', FOCUS: ldrive });
  const state = await progress.evaluate(() => [document.title, document.getElementById('progress').textContent]);
  report('the progress page', state[0] === 'More information for Logical drive 1' && state[1] === '100% 100%',
    JSON.stringify(state));

  const physical = await shown(await postStamped('/SBX-QN/MOREINFO.htm', { SOURCE: 'CC-00', FOCUS: controller + 'PHY0003-' }));
  const location = 'Port 1:ID 3, Internal';
  report('the physical drive\'s titles', physical.heading === 'Physical drive at ' + location, JSON.stringify(physical));
  for (const row of ['Location = ' + location, 'Firmware version = HPB7',
                     'Model = TARVEX  BD0366A4C5', 'Status = Ok'])
    report('the physical drive\'s row ' + row, physical.rows.some((r) => r.startsWith(row)), JSON.stringify(physical.rows));

  // The box name shows as its text, and nothing of it is included or becomes markup.
  report('a controller named by the hostile box', boxed !== undefined, 'none');
  const box = await shown(await postStamped('/SBX-QN/MOREINFO.htm', { SOURCE: 'CC-00', FOCUS: boxed }));
  report('the box name shows as its text', box.rows.includes('RAID array ID = ' + boxName), JSON.stringify(box.rows));
  report('the box name adds no script', box.scripts === 5, box.scripts + ' scripts');
  report('nothing is included', !box.text.includes('root:'), box.text);
});
