// The choice steps of the express, task-list and clearing templates: an
// option list shown as radio buttons, the step's post with the chosen option
// as its command, and the save question's post. Needs page.js.

// Texts of the tags these steps write, where the shared texts lack them.
(function () {
  var texts = {
    "PX_TAG_YES": "Yes",
    "PX_TAG_NO": "No",
    "PX_TAG_YES_SPARE_DESC": "Set one drive aside as an online spare.",
    "PX_TAG_NO_SPARE_DESC": "Use every drive in the configuration.",
    "PX_TAG_YES_SAVE_DESC": "Save the configuration to the controller.",
    "PX_TAG_NO_SAVE_DESC": "Discard the changes.",
    "PX_TAG_RAID0": "RAID 0", "PX_TAG_RAID0_DESC": "Striping without fault tolerance.",
    "PX_TAG_RAID1": "RAID 1+0", "PX_TAG_RAID1_DESC": "Mirroring.",
    "PX_TAG_RAID4": "RAID 4", "PX_TAG_RAID4_DESC": "Data guarding on one parity drive.",
    "PX_TAG_RAID5": "RAID 5", "PX_TAG_RAID5_DESC": "Distributed data guarding.",
    "PX_TAG_RAIDDPS": "RAID ADG", "PX_TAG_RAIDDPS_DESC": "Advanced data guarding.",
    "PX_TAG_CREATE_NEW_ARRAYS": "Create new arrays",
    "PX_TAG_CREATE_NEW_ARRAYS_DESC": "Make new arrays and logical drives of the unassigned drives.",
    "PX_TAG_EXPAND_EXISTING_ARRAYS": "Expand existing arrays",
    "PX_TAG_EXPAND_EXISTING_ARRAYS_DESC": "Add the unassigned drives to the arrays there are.",
    "PX_TAG_MIGRATE_RAID1_DRIVES_DESC": "Migrate RAID 1 logical drives where that is needed.",
    "PX_TAG_MIGRATE_NO_RAID1_DRIVES_DESC": "Leave every RAID 1 logical drive as it is.",
    "PX_TAG_CREATE_LDRIVE_DESC": "Create a logical drive.",
    "PX_TAG_CREATE_RESOURCE_VOLUME": "Create resource volume",
    "PX_TAG_CREATE_RESOURCE_VOLUME_DESC": "Create a resource volume.",
    "PX_TAG_MIGRATE_LDRIVE": "Migrate logical drive", "PX_TAG_MIGRATE_LDRIVE_DESC": "Change RAID level or stripe size.",
    "PX_TAG_DELETE_LDRIVE": "Delete logical drive", "PX_TAG_DELETE_LDRIVE_DESC": "Delete a logical drive.",
    "PX_TAG_CONTROLLER_SETTINGS": "Controller settings", "PX_TAG_CONTROLLER_SETTINGS_DESC": "Change the controller's settings.",
    "PX_TAG_SSP_SETTINGS": "Selective storage presentation", "PX_TAG_SSP_SETTINGS_DESC": "Choose which hosts see each logical drive.",
    "PX_TAG_EXTEND_LDRIVE": "Extend logical drive", "PX_TAG_EXTEND_LDRIVE_DESC": "Make a logical drive larger.",
    "PX_TAG_ARRAY_MANAGEMENT": "Array management", "PX_TAG_ARRAY_MANAGEMENT_DESC": "Manage arrays and spares.",
    "PX_TAG_CREATE_ARRAY_DESC": "Create an array of unassigned drives.",
    "PX_TAG_EXPAND_ARRAY": "Expand array", "PX_TAG_EXPAND_ARRAY_DESC": "Add drives to an array.",
    "PX_TAG_ASSIGN_SPARE_ARRAY": "Assign spare", "PX_TAG_ASSIGN_SPARE_ARRAY_DESC": "Assign a spare to an array.",
    "PX_TAG_SPARE_MANAGEMENT": "Spare management", "PX_TAG_SPARE_MANAGEMENT_DESC": "Assign or remove spares.",
    "PX_TAG_REMOVE_SPARE_ARRAY": "Remove spare", "PX_TAG_REMOVE_SPARE_ARRAY_DESC": "Remove a spare from an array.",
    "PX_TAG_DELETE_ARRAY_DESC": "Delete an array with its logical drives.",
    "PX_TAG_CLEAR_CONFIG": "Clear configuration", "PX_TAG_CLEAR_CONFIG_DESC": "Delete every array and logical drive."
  };
  if (typeof pageTexts == "undefined") window.pageTexts = {};
  for (var tag in texts)
    if (!Object.prototype.hasOwnProperty.call(pageTexts, tag)) pageTexts[tag] = texts[tag];
})();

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
