// The steps of deleting, migrating and extending a logical drive: lists of
// logical drives to choose from, the warning lists of a deletion, posts that
// send a choice only when it changed, and the size field of an extension.
// Needs page.js, express.js and forms.js.

// The message line of a step.
function Say(text) { document.getElementById("message").textContent = text; }

// A list of items (the warning lists): one line per item with its name.
function ShowItems(id, list, count, none) {
  ShowList(id, list, count, function (o) { return Render(o.name); });
  if (count == 0) document.getElementById(id).textContent = none;
}

// Posts the chosen item as the next step's focus; nothing when none is chosen.
function PostChosenDrive(source, target, id) {
  if (Chosen(id) === "") { Say("Choose a logical drive first."); return; }
  PostChoice(source, target, id, "NEW_FOCUS");
}

// The id of the option the page checked, or "" when it checked none.
function CheckedId(list, count) {
  for (var i = 0; i < count; ++i) if (list[i] && list[i].checked) return String(list[i].id);
  return "";
}

// Posts the step with the chosen option as its command's value, only when
// the choice differs from what the page checked.
function PostChange(source, target, id, commandName, list, count) {
  var fields = {}, value = Chosen(id);
  if (value !== "" && value !== CheckedId(list, count)) fields[commandName] = value;
  PostStep(source, target, fields);
}

// The extension's size: typed in megabytes between the current size and the
// largest; the current size posts no change, any other the sectors.
function PostExtension(source, target, text) {
  var t = String(text).trim();
  if (t === String(currentSizeMB)) { PostStep(source, target, {}); return; }
  var sectors = MegabytesToSectors(t, currentSizeMB + 1, maxSizeMB);
  if (sectors === null) {
    Say("Type a size from " + currentSizeMB + " to " + maxSizeMB + " MB.");
    return;
  }
  PostStep(source, target, { "LDRIVE_SIZE": sectors });
}

// The extension's form: the current and largest size, the controller's
// warning about the extension, and the size field holding the current size.
function ShowExtension() {
  document.getElementById("range").textContent = "The logical drive holds " + currentSizeMB + " MB; it can grow to " + maxSizeMB + " MB.";
  // The extension check: restricted below a firmware version, not restricted
  // by the controller's family, restricted without a version, or not possible.
  var warning = "";
  if (isExtensionWarningUpgradeFirmware)
    warning = "Upgrade the controller's firmware to version " + extensionFirmwareVersion + " before the extension.";
  else if (isExtensionWarningWeak)
    warning = "";
  else if (hasExtensionWarning)
    warning = "The controller's firmware restricts the extension of logical drives: the data may need a backup first.";
  else
    warning = "This logical drive cannot be extended: it is a resource volume.";
  document.getElementById("warning").textContent = warning;
  document.getElementById("size").value = String(currentSizeMB);
}
