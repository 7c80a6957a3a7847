// The array management steps: check-box lists of drives and spares, the
// choice of an array, and the posts of each step. Needs page.js, forms.js and
// express.js.

// The message line of a step.
function Say(text) { document.getElementById("message").textContent = text; }

// Posts the changes of the step's check-box list ("*" keys, in list order),
// then the extra [name, value] pairs.
function PostAddDrop(source, target, id, extra) {
  PostStep(source, target, AddDropFields(id, command, offcommand).concat(extra || []));
}

// The display names of the checked options of a list, one per line.
function ShowChecked(id, list, count) {
  var chosen = [];
  for (var i = 0; i < count; ++i) if (list && list[i] && list[i].checked) chosen.push(list[i]);
  ShowList(id, chosen, chosen.length, function (o) { return Render(o.name); });
  return chosen.length;
}

// The arrays of a list, one per line.
function ShowArrays(id, list, count) {
  ShowList(id, list, count, function (o) { return Render(o.name); });
}

// Posts the chosen array as the focus of the next step, with the extra
// fields; says so when none is chosen.
function PostArray(source, target, id, extra) {
  var key = Chosen(id);
  if (key === "") {
    Say("Choose an array.");
    return;
  }
  var fields = [["NEW_FOCUS", key]].concat(extra || []);
  PostStep(source, target, fields);
}
