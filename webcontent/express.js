// The choice steps of the express, task-list and clearing templates: an
// option list shown as radio buttons, the step's post with the chosen option
// as its command, and the save question's post. Needs page.js.

// The options as radio buttons named after the list; the checked one chosen.
function ShowChoices(id, list, count) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) if (list && list[i]) ShowOption(box, id, list[i], "radio");
}

// The value of the chosen radio button of the list, or "" when none is.
function Chosen(id) {
  var inputs = document.getElementsByName(id);
  for (var i = 0; i < inputs.length; ++i) if (inputs[i].checked) return inputs[i].value;
  return "";
}

// Posts the step with the chosen option as the value of its command.
function PostChoice(source, target, id, commandName) {
  var fields = {}, value = Chosen(id);
  if (value !== "" && commandName) fields[commandName] = value;
  PostStep(source, target, fields);
}

// Shows the configuration with the chosen option posted; the view's "Next"
// goes on to the step after this one.
function ViewConfiguration(source, next, id, commandName) {
  try { sessionStorage.setItem("configNext", next); } catch (e) {}
  PostChoice(source, "LB-CONFIG.htm", id, commandName);
}

// Posts the save question: SAVE takes no value, so YES sends its default
// and NO sends nothing.
function PostSave(source, target, id) {
  PostStep(source, target, Chosen(id) == "YES" ? { "SAVE": "DEFAULT" } : {});
}

// A step that has nothing to ask passes on at once.
function PassOnIfRedirected(source, target) {
  if (typeof redirect != "undefined" && redirect == 1) {
    PostStep(source, target, {});
    return true;
  }
  return false;
}

// Back to the question before (none on the save question, whose question
// before may pass itself by), Cancel to the task menu: nothing is saved
// before the save question.
function WireExpressBackCancel(source, back) {
  if (back) document.getElementById("back").onclick = function () { PostStep(source, back, {}); return false; };
  document.getElementById("cancel").onclick = function () { PostStep(source, "NU-01.htm", {}); return false; };
}
