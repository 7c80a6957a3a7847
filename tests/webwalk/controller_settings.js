// The controller-settings wizard: on the first controller of the example
// machine expand priority high, rebuild priority low, the second logical
// drive's accelerator off and a ratio of 25/75, the box-name step passing by
// itself; on the external controller behind the second controller the box
// name "RACK 7". What was set is written as JSON for the read-back check.
// Usage: node controller_settings.js <base URL> <user> <password> <screenshot folder> <result file>
'use strict';
const fs = require('fs');
const { Walk, run } = require('./browser');
const { clickTo, openAssisted, options, choose } = require('./wizard');

const [base, user, password, shots, resultFile] = process.argv.slice(2);
const kTitle = 'Controller settings';
const t = (step) => kTitle + ' - ' + step;

// Answers each step the wizard shows with answer(title) until the save step.
async function walkSteps(walk, answer) {
  await walk.click('#tasks a[data-link="UB-CS-00.htm"]');
  await walk.shown(kTitle);
  const steps = [t('expand priority'), t('rebuild priority'), t('logical drive accelerator'),
                 t('accelerator ratio'), t('box name'), t('save')];
  let title = await clickTo(walk, '#next', steps);
  const seen = [];
  while (title !== t('save')) {
    seen.push(title);
    await walk.shown(title);
    await answer(title);
    title = await clickTo(walk, '#next', steps.slice(steps.indexOf(title) + 1));
  }
  await walk.shown(t('save'));
  await clickTo(walk, '#save', ['Assisted tasks']);
  const work = await walk.shown('Assisted tasks');
  walk.report('the save is reported', (await work.textContent('#save')) === 'The changes are saved to the controller.',
    await work.textContent('#save'));
  return seen;
}

run(new Walk('controller_settings', base, shots), async (walk) => {
  const result = { expand: null, ratio: null, drive: null };
  await walk.open(user, password);
  result.place = (await openAssisted(walk, () => option.findIndex((o) => o.slot === '2'))).place;
  const seen = await walkSteps(walk, async (title) => {
    if (title === t('expand priority')) {
      await choose(walk, 'HIGH');
      result.expand = 'HIGH';
    } else if (title === t('rebuild priority')) {
      await choose(walk, 'LOW');
    } else if (title === t('logical drive accelerator')) {
      const keys = await walk.work().evaluate(() => [...document.getElementsByName('drives')].map((i) => i.value));
      walk.report('the second logical drive is listed', keys.length >= 2, JSON.stringify(keys));
      result.drive = keys[1];
      await walk.work().uncheck('input[name="drives"][value="' + keys[1] + '"]');
    } else if (title === t('accelerator ratio')) {
      const ratios = await options(walk);
      if (ratios.values.includes('25P75')) {
        await choose(walk, '25P75');
        result.ratio = '25/75';
      }
    }
  });
  result.firstSteps = seen;
  walk.report('the box-name step passes by itself on the first controller', !seen.includes(t('box name')),
    JSON.stringify(seen));
  walk.report('the rebuild and accelerator steps are shown',
    seen.includes(t('rebuild priority')) && seen.includes(t('logical drive accelerator')), JSON.stringify(seen));

  // The external controller named by its box.
  await openAssisted(walk, () => option.findIndex((o) => String(o.name.parm && o.name.parm[1]).startsWith('&lt;!#')));
  const external = await walkSteps(walk, async (title) => {
    if (title === t('box name')) {
      const shown = await walk.work().evaluate(() => [document.getElementById('boxname').value, maxBoxnameLength]);
      result.oldBox = shown[0];
      result.maxBoxnameLength = shown[1];
      await walk.work().fill('#boxname', 'RACK 7');
    }
  });
  walk.report('the box-name step is shown on the external controller', external.includes(t('box name')),
    JSON.stringify(external));
  fs.writeFileSync(resultFile, JSON.stringify(result, null, 1));
});
