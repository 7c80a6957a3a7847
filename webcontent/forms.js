// Form parts the wizard steps share: check-box lists whose changes post add and
// drop commands, and size fields typed in megabytes. Needs page.js.

// One check box per option of the list, checked as the page chose; the box
// remembers the first state so that only changes are posted.
function ShowCheckboxes(id, list, count) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    ShowOption(box, id, list[i], "checkbox").setAttribute("data-was", list[i].checked ? "1" : "0");
  }
  return box;
}

// The number of checked boxes of the list.
function CheckedCount(id) {
  var inputs = document.getElementsByName(id), n = 0;
  for (var i = 0; i < inputs.length; ++i) if (inputs[i].checked) ++n;
  return n;
}

// The commands of the list's changes, in list order: the command with the key
// of each newly checked box, the off command with the key of each newly
// unchecked one. Keys go as texts ("*" first), so an all-digit key stays one.
function AddDropFields(id, command, offcommand) {
  var inputs = document.getElementsByName(id), fields = [];
  for (var i = 0; i < inputs.length; ++i) {
    var was = inputs[i].getAttribute("data-was") == "1";
    if (inputs[i].checked && !was) fields.push([command, "*" + inputs[i].value]);
    if (!inputs[i].checked && was) fields.push([offcommand, "*" + inputs[i].value]);
  }
  return fields;
}

// The sectors of a size typed in whole megabytes, or null when the text is no
// such number or lies outside [minMB, maxMB].
function MegabytesToSectors(text, minMB, maxMB) {
  var t = String(text).trim();
  if (!/^[0-9]{1,12}$/.test(t)) return null;
  var mb = Number(t);
  if (mb < minMB || mb > maxMB) return null;
  return String(mb * 2048);
}
