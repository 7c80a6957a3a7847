// Shared by the walks of the assisted wizards: the way from the controller
// choice to a controller's assisted task list, the steps' forms, and the wait
// for a step that may pass itself by.
'use strict';
const { kWait } = require('./browser');

// Waits until the work frame shows a complete page of one of the titles, over
// the pages that post themselves on; that title, or null when none comes.
async function titleShown(walk, titles) {
  const end = Date.now() + kWait;
  while (Date.now() < end) {
    try {
      const work = walk.work();
      const title = work ? await work.title() : null;
      // A step whose redirect says so posts on at once: it is not the one shown.
      if (titles.includes(title) && await work.evaluate(() => document.readyState === 'complete' &&
        !(typeof redirect != 'undefined' && redirect == 1))) return title;
    } catch (e) {
      // The frame navigated while it was asked.
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return null;
}

// Waits until the work frame shows the page of that title; false when it does not come.
async function until(walk, title) {
  return await titleShown(walk, [title]) !== null;
}

// Clicks in the work frame and waits for the first of the titles to be shown.
async function clickTo(walk, selector, titles) {
  await walk.work().click(selector);
  const title = await titleShown(walk, titles);
  if (title === null) throw new Error('none of ' + JSON.stringify(titles) + ' came after ' + selector);
  return title;
}

// Next on a size step, past the step again when it says what the size typed
// became (a size the drive's geometry fits otherwise); the title that follows.
async function sizeNext(walk, titles) {
  const step = await walk.work().title();
  const title = await clickTo(walk, '#next', [step].concat(titles));
  if (title !== step) return title;
  const work = await walk.shown(step);
  const said = await work.evaluate(() => [document.getElementById('changed').textContent, currentSizeMB]);
  walk.report('the size step says what the size became', said[0].endsWith(' became ' + said[1] + ' MB.'), JSON.stringify(said));
  return clickTo(walk, '#next', titles);
}

// The controller choice, then the chosen controller's task menu and its
// assisted task list; the controller's key and its place in the choice (the
// discovery order, from 1, as the read-back counts).
async function openAssisted(walk, pick) {
  const choices = await walk.list();
  const index = await choices.evaluate(pick);
  walk.report('the controller is listed', index >= 0, 'not listed');
  await walk.click('#controllers .entry:nth-child(' + (index + 1) + ') a');
  await walk.shown('Controller tasks');
  await walk.click('#tasks a[data-link="UB-00.htm"]');
  const work = await walk.shown('Assisted tasks');
  return { key: await work.evaluate(() => focusTag), place: index + 1 };
}

// The option values of a step's radio list and the checked one.
async function options(walk, list = 'choices') {
  return walk.work().evaluate((id) => {
    const inputs = [...document.getElementsByName(id)];
    return { values: inputs.map((i) => i.value), checked: (inputs.find((i) => i.checked) || {}).value };
  }, list);
}

async function choose(walk, value, list = 'choices') {
  await walk.work().check('input[name="' + list + '"][value="' + value + '"]');
}

module.exports = { titleShown, until, clickTo, sizeNext, openAssisted, options, choose };
