// The assisted wizards that add a logical drive or a resource volume to free
// space of an array and that change a controller's settings: one question a
// step, Next posting the answer to the following step, Cancel undoing what the
// wizard changed. The entry step begins the changes, the closing step saves
// them. Needs page.js, express.js and forms.js.

var kWizardSteps = {
  "UB-CD": ["00", "01", "01A", "02", "03", "04", "05", "06", "07"],
  "UB-CRV": ["00", "01", "01A", "01B", "02", "03", "04", "05", "06", "07"],
  "UB-CS": ["00", "00A", "01", "02", "02A", "03", "04", "05"]
};

function StepPage(wizard, step) { return wizard + "-" + step; }

function NextPage(wizard, step) {
  var steps = kWizardSteps[wizard];
  return StepPage(wizard, steps[steps.indexOf(step) + 1]) + ".htm";
}

function ClosingStep(wizard) {
  var steps = kWizardSteps[wizard];
  return StepPage(wizard, steps[steps.length - 1]);
}

function Wire(id, action) {
  var element = document.getElementById(id);
  if (element) element.onclick = function () { action(); return false; };
}

function Say(id, text) {
  var element = document.getElementById(id);
  if (element) element.textContent = text;
}

function Hide(id) {
  var element = document.getElementById(id);
  if (element) element.style.display = "none";
}

// Cancel goes back to the task list; once the entry step has begun the
// changes, the closing step's save service undoes them.
function WireCancel(wizard, step) {
  var begun = step != "00" && !(wizard == "UB-CS" && step == "00A");
  Wire("cancel", function () {
    if (begun) PostStep(ClosingStep(wizard), "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" });
    else PostStep(StepPage(wizard, step), "UB-00.htm", {});
  });
}

// Next posts what fields() gives (nothing when it gives null), Back returns to
// the step named, unchanged.
function WireStep(wizard, step, fields, back) {
  var source = StepPage(wizard, step);
  Wire("next", function () {
    var f = fields();
    if (f !== null) PostStep(source, NextPage(wizard, step), f);
  });
  if (back) Wire("back", function () { PostStep(source, StepPage(wizard, back) + ".htm", {}); });
  else Hide("back");
  WireCancel(wizard, step);
}

function PassOn(wizard, step, fields) { PostStep(StepPage(wizard, step), NextPage(wizard, step), fields || {}); }

// The chosen option as the value of the step's command, or null when none is.
function ChosenField(id, name, prefix) {
  var value = Chosen(id);
  if (value === "") {
    Say("error", "Choose one of the options.");
    return null;
  }
  var fields = {};
  fields[name] = (prefix || "") + value;
  return fields;
}

// The option lists of a step: its radio buttons, Next posting the choice.
function ChoiceStep(wizard, step, back) {
  ShowChoices("choices", option, numChoices);
  WireStep(wizard, step, function () { return ChosenField("choices", command); }, back);
}

function EntryStep(wizard) {
  WireStep(wizard, "00", function () { return wizard == "UB-CS" ? {} : { "BEGIN_TRANSACTION": "DEFAULT" }; });
}

// The closing step: save the changes, or undo them.
function ClosingStepPage(wizard) {
  var closing = ClosingStep(wizard);
  Wire("save", function () {
    PostStep(closing, "UB-00.htm", [["END_TRANSACTION", "DEFAULT"], ["SAVE", "DEFAULT"]]);
  });
  WireCancel(wizard, closing.substring(wizard.length + 1));
}

// The free space: the chosen array becomes the focus and gets the new drive.
function FreeSpaceStep(wizard) {
  ShowChoices("choices", option, numChoices);
  if (numChoices == 0) {
    Say("error", "No array has free space for it.");
    Hide("next");
  }
  WireStep(wizard, "01", function () {
    var key = Chosen("choices");
    if (key === "") return null;
    return [["NEW_FOCUS", key], ["CREATE_LDRIVE", "DEFAULT"]];
  });
}

// The new drive's key is this step's focus; the steps after it edit that drive.
function NewDriveStep(wizard) {
  WireCancel(wizard, "01A");
  if (focusTag !== "") PassOn(wizard, "01A");
  else Say("error", "The new logical drive could not be made.");
}

function SourceVolumeStep(wizard) {
  if (PassOnIfRedirected(StepPage(wizard, "01B"), NextPage(wizard, "01B"))) return;
  var list = [], n = 0;
  for (var key in sourceVolumeStringTable) {
    if (!Object.prototype.hasOwnProperty.call(sourceVolumeStringTable, key)) continue;
    list[n++] = { id: key, name: sourceVolumeStringTable[key], description: "",
                  checked: typeof sourceVolume != "undefined" ? sourceVolume == key : n == 1 };
  }
  ShowChoices("choices", list, n);
  WireStep(wizard, "01B", function () { return ChosenField("choices", "SOURCE_VOLUME", "*"); });
}

function StripeStep(wizard) {
  if (PassOnIfRedirected(StepPage(wizard, "03"), NextPage(wizard, "03"))) return;
  ChoiceStep(wizard, "03", "02");
}

// Max boot and the accelerator: passed by when the drive offers no choice.
function EnableStep(wizard, step, has, back) {
  if (!has) {
    PassOn(wizard, step);
    return;
  }
  ChoiceStep(wizard, step, back);
}

// The size in whole megabytes within the limits, posted in sectors. The size
// goes to this step again: the drive takes the size its geometry fits, and
// when that is not the size typed, the step says so with the size it became
// (warning 786) before it goes on; an unchanged size goes on at once.
function SizeStep(wizard) {
  var source = StepPage(wizard, "05"), asked = null;
  try {
    asked = sessionStorage.getItem("askedSize." + source);
    sessionStorage.removeItem("askedSize." + source);
  } catch (e) {}
  // The page writes the low 32 bits of a block count.
  if (asked !== null && Number(asked) % 4294967296 == oldSizeBlocks) {
    PassOn(wizard, "05");
    return;
  }
  var minMB = Math.ceil(minSizeBlocks / 2048);
  Say("limits", "From " + minMB + " MB to " + maxSizeMB + " MB: the largest size the drive's geometry fits in the free space.");
  if (isLastPossibleLogicalDrive) Say("last", "The controller can hold no further logical drive after this one.");
  var field = document.getElementById("size");
  field.value = String(currentSizeMB);
  if (asked !== null) {
    Say("changed", LoadString("PX_TAG_WARN_SIZE_CHANGE_FOR_ALIGNMENT") + ": " + Math.floor(Number(asked) / 2048) +
        " MB became " + currentSizeMB + " MB.");
  }
  WireStep(wizard, "05", function () {
    // The size shown (the one it became, or the one the drive has), kept as it
    // is: its megabytes would cut it down.
    if (field.value.trim() == String(currentSizeMB)) return {};
    var sectors = MegabytesToSectors(field.value, minMB, maxSizeMB);
    if (sectors === null) {
      Say("error", "Type a whole number of megabytes from " + minMB + " to " + maxSizeMB + ".");
      return null;
    }
    try { sessionStorage.setItem("askedSize." + source, sectors); } catch (e) {}
    PostStep(source, source + ".htm", { "LDRIVE_SIZE": sectors });
    return null;
  }, "04");
}

// Controller settings. A list with nothing to choose is passed by.

function PriorityStep(step, back) {
  if (typeof redirect != "undefined" ? redirect == 1 : numChoices == 0) {
    PassOn("UB-CS", step);
    return;
  }
  ChoiceStep("UB-CS", step, back);
}

function AcceleratorStep() {
  if (PassOnIfRedirected("UB-CS-02A", NextPage("UB-CS", "02A"))) return;
  ShowCheckboxes("drives", option, numChoices);
  WireStep("UB-CS", "02A", function () { return AddDropFields("drives", command, offcommand); }, "02");
}

function BoxNameStep() {
  if (PassOnIfRedirected("UB-CS-04", NextPage("UB-CS", "04"))) return;
  var field = document.getElementById("boxname");
  field.value = boxname;
  field.maxLength = maxBoxnameLength;
  Say("limits", "At most " + maxBoxnameLength + " characters.");
  WireStep("UB-CS", "04", function () {
    var name = field.value;
    if (name.length > maxBoxnameLength || !IsPostableText(name)) {
      Say("error", "Type at most " + maxBoxnameLength + " letters, digits, blanks or _-:.*!#()+@,/ characters.");
      return null;
    }
    return { "BOXNAME": "*" + name };
  }, "03");
}
