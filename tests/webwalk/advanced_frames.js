// The frames of advanced mode in a walk: the tree beside the tasks, the
// tasks of the selected object, and the save from the tasks frame.
// Usage: const { frame, select, ... } = require('./advanced_frames')(walk);
'use strict';
const { kWait } = require('./browser');

module.exports = function (walk) {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  function frame(name) { return walk.page.frame({ name }); }

  // Marks the frame's page, runs the action and waits until another page with
  // the title is complete in the frame.
  async function reloaded(name, title, action) {
    const f = frame(name);
    await f.evaluate(() => { window.walkOldPage = true; });
    await action();
    const end = Date.now() + kWait;
    for (;;) {
      try {
        const state = await frame(name).evaluate(() => [document.title, document.readyState, window.walkOldPage === true]);
        if (state[0] === title && state[1] === 'complete' && !state[2]) break;
      } catch (error) { /* the frame is between pages */ }
      if (Date.now() > end) throw new Error('no new ' + title + ' page in ' + name);
      await pause(100);
    }
    const text = await frame(name).textContent('body');
    walk.report('no page-text tag in ' + name + ' (' + title + ')', !text.includes('PX_TAG_'), text.slice(0, 300));
    return frame(name);
  }

  // Waits for the two frames of advanced mode after the work frame shows it.
  async function framesShown() {
    const end = Date.now() + kWait;
    for (;;) {
      try {
        const tree = await frame('avtree').evaluate(() => [document.title, document.readyState]);
        const tasks = await frame('avtasks').evaluate(() => [document.title, document.readyState]);
        if (tree.join() === 'Configuration tree,complete' && tasks.join() === 'Advanced tasks,complete') break;
      } catch (error) { /* a frame is between pages */ }
      if (Date.now() > end) throw new Error('the frames of advanced mode are not shown');
      await pause(100);
    }
    for (const name of ['avtree', 'avtasks']) {
      const text = await frame(name).textContent('body');
      walk.report('no page-text tag in ' + name, !text.includes('PX_TAG_'), text.slice(0, 300));
    }
    await walk.shown('Advanced mode');
  }

  // The entries of the tree: kind, level, key and text.
  async function treeEntries(id) {
    return frame('avtree').$$eval('#' + id + ' .entry', (entries) => entries.map((e) => ({
      type: Number(e.getAttribute('data-type')), level: Number(e.getAttribute('data-level')),
      key: e.getAttribute('data-focus'), text: e.textContent,
    })));
  }

  // What the tasks page shows: the selected object and its task links.
  async function tasksShown() {
    return frame('avtasks').evaluate(() => ({
      focus: document.getElementById('selected').getAttribute('data-focus'),
      name: document.getElementById('selected').textContent,
      tasks: [...document.querySelectorAll('#tasks .entry a')].map((a) => ({
        id: a.getAttribute('data-id'), link: a.getAttribute('data-link'), text: a.textContent,
      })),
      canSave: document.getElementById('save').style.display !== 'none',
    }));
  }

  // Selects the object of the tree entry; its tasks come into the tasks frame.
  async function select(key) {
    await reloaded('avtasks', 'Advanced tasks', () => frame('avtree').click('.entry[data-focus="' + key + '"] a'));
    const shown = await tasksShown();
    walk.report('the tasks of ' + key, shown.focus === key && shown.tasks.length > 0, JSON.stringify(shown));
    await walk.shown('Advanced mode');
    return shown;
  }

  // Saves from the tasks frame of advanced mode.
  async function save() {
    const shown = await tasksShown();
    walk.report('a change to save', shown.canSave, JSON.stringify(shown));
    await walk.loaded(() => frame('avtasks').click('#save'));
    await walk.shown('Configuration saved');
  }

  return { frame, reloaded, framesShown, treeEntries, tasksShown, select, save };
};
