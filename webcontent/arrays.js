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

// Back and Cancel of a step that has changed nothing yet: Back to the page
// before, Cancel to the task list.
function WireBackCancel(source, back) {
  document.getElementById("back").onclick = function () { PostStep(source, back, {}); return false; };
  document.getElementById("cancel").onclick = function () { PostStep(source, "UB-00.htm", {}); return false; };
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

// The drives an expansion adds: at least one, an even number where the
// array's logical drives need it; Next posts them to next.
function ExpandDrivesStep(source, next, cancel) {
  ShowCheckboxes("drives", option, numChoices);
  document.getElementById("cancel").onclick = function () { PostStep(source, cancel, { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
  if (requiresEven) document.getElementById("even").textContent = "A logical drive of the array needs an even number of drives to add.";
  document.getElementById("next").onclick = function () {
    var n = CheckedCount("drives");
    if (n == 0) { Say("Choose at least one drive."); return false; }
    if (requiresEven && n % 2 != 0) { Say("Choose an even number of drives."); return false; }
    PostAddDrop(source, next, "drives", [["END_ADD_PDRIVE", "DEFAULT"]]);
    return false;
  };
}

// The RAID migration an expansion needs, if any; Next posts the chosen
// level to next.
function ExpandMigrationStep(source, next, cancel) {
  document.getElementById("needed").textContent = isMigrationNecessary
    ? "The expansion needs the logical drives to migrate: choose the RAID level."
    : "The expansion needs no migration.";
  if (isMigrationNecessary) ShowChoices("migration", migrationOption, migrationNumChoices);
  document.getElementById("cancel").onclick = function () { PostStep(source, cancel, { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
  document.getElementById("next").onclick = function () {
    if (!isMigrationNecessary) { PostStep(source, next, {}); return false; }
    if (Chosen("migration") === "") { Say("Choose a RAID level."); return false; }
    PostChoice(source, next, "migration", migrationcommand);
    return false;
  };
}
