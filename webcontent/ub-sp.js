// The selective storage presentation steps: host adapters shown with a check
// box for their access to a logical drive, their connection name and host
// mode, the commands of what the user changed, and the host-access steps.
// Needs page.js and express.js.

// One line per adapter of the list: a check box (its access), the world-wide
// id, location and status, and with withNames the connection-name field and,
// where the controller has them, the host modes. Every control remembers its
// first value so that only changes are posted.
function ShowAdapters(id, list, count, withNames) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var o = list[i], line = document.createElement("div");
    line.className = "entry adapter";
    line.setAttribute("data-wwn", o.wwn);
    var check = document.createElement("input");
    check.type = "checkbox";
    check.className = "access";
    check.checked = !!o.checked;
    check.setAttribute("data-was", o.checked ? "1" : "0");
    var label = document.createElement("label");
    label.appendChild(check);
    var wwn = document.createElement("span");
    wwn.className = "wwn";
    wwn.textContent = o.wwn;
    label.appendChild(wwn);
    line.appendChild(label);
    var where = document.createElement("span");
    where.className = "description";
    where.innerHTML = Render(o.location) + ", " + Render(o.status);
    line.appendChild(where);
    if (withNames) {
      var name = document.createElement("input");
      name.type = "text";
      name.className = "name";
      name.value = o.connectionName;
      name.setAttribute("data-was", o.connectionName);
      if (Number(o.maxConnectionNameLength) > 0) name.maxLength = Number(o.maxConnectionNameLength);
      line.appendChild(document.createTextNode(" Connection name "));
      line.appendChild(name);
      if (o.hostModes && o.numHostModeChoices > 0) {
        var mode = document.createElement("select");
        mode.className = "mode";
        for (var m = 0; m < o.numHostModeChoices; ++m) {
          var choice = document.createElement("option");
          choice.value = o.hostModes[m];
          choice.textContent = o.hostModes[m];
          mode.appendChild(choice);
        }
        mode.value = o.currentHostMode !== "" ? o.currentHostMode : o.hostModes[0];
        mode.setAttribute("data-was", mode.value);
        line.appendChild(document.createTextNode(" Host mode "));
        line.appendChild(mode);
      }
    }
    box.appendChild(line);
  }
  return box;
}

function AdapterLines(id) { return document.getElementById(id).getElementsByClassName("adapter"); }

// The access commands of the adapters whose box changed, for the drive:
// the drive focus, then each adapter's focus and its grant or removal.
// World-wide ids go as texts ("*" first): an all-digit one stays a text.
function AccessFields(id, driveKey) {
  var lines = AdapterLines(id), fields = [];
  for (var i = 0; i < lines.length; ++i) {
    var check = lines[i].getElementsByClassName("access")[0], wwn = lines[i].getAttribute("data-wwn");
    var was = check.getAttribute("data-was") == "1";
    if (check.checked == was) continue;
    fields.push(["HBA_FOCUS", "*" + wwn]);
    fields.push([check.checked ? "ADD_ACCESS_FOR" : "REMOVE_ACCESS_FOR", "*" + wwn]);
  }
  return fields.length ? [["LDRIVE_FOCUS", "*" + driveKey]].concat(fields) : [];
}

// The connection-name and host-mode commands of the adapters whose fields
// changed; null when a name holds what cannot be posted.
function NameFields(id, driveKey) {
  var lines = AdapterLines(id), fields = [];
  for (var i = 0; i < lines.length; ++i) {
    var wwn = lines[i].getAttribute("data-wwn"), changes = [];
    var name = lines[i].getElementsByClassName("name")[0];
    if (name && name.value != name.getAttribute("data-was")) {
      if (!IsPostableText(name.value)) return null;
      changes.push(name.value === "" ? ["REMOVE_CONN_NAME", "DEFAULT"] : ["CONN_NAME", "*" + name.value]);
    }
    var mode = lines[i].getElementsByClassName("mode")[0];
    if (mode && mode.value != mode.getAttribute("data-was")) changes.push(["HOST_MODE", "*" + mode.value]);
    if (changes.length) fields = fields.concat([["HBA_FOCUS", "*" + wwn]], changes);
  }
  return fields.length ? [["LDRIVE_FOCUS", "*" + driveKey]].concat(fields) : [];
}

// The host-access step of one logical drive (the focus): its adapters with
// their access and connection fields; Next posts the changes to next, Cancel
// goes to cancel, and a step that has nothing to ask passes on to passOn.
function DriveAccessStep(source, passOn, next, cancel) {
  if (!PassOnIfRedirected(source, passOn)) {
    ShowAdapters("adapters", option, numChoices, true);
    if (numChoices == 0) document.getElementById("message").textContent = "No host adapter is known to the controller.";
  }
  document.getElementById("next").onclick = function () {
    var names = NameFields("adapters", focusTag);
    if (names === null) {
      document.getElementById("message").textContent = "A connection name holds a character that cannot be sent.";
      return false;
    }
    PostStep(source, next, AccessFields("adapters", focusTag).concat(names));
    return false;
  };
  document.getElementById("cancel").onclick = function () { PostStep(source, cancel, {}); return false; };
}

// The host-access step of every logical drive: one adapter list per drive
// with its access, then one list of the connections with their names; Next
// posts the changes to next, Cancel goes to cancel.
function AllDrivesAccessStep(source, next, cancel) {
  var drives = document.getElementById("drives");
  for (var d = 0; d < numLogicalDrives; ++d) {
    var list = hbaOptions[logicalDrive[d]], title = document.createElement("h2"), box = document.createElement("div");
    title.textContent = "Logical drive " + list.ldriveId;
    box.id = "drive-" + d;
    box.setAttribute("data-key", logicalDrive[d]);
    drives.appendChild(title);
    drives.appendChild(box);
    ShowAdapters(box.id, list, list.numChoices, false);
  }
  if (numLogicalDrives > 0) {
    var named = hbaOptions[connectionNameFocus];
    ShowAdapters("names", named, named.numChoices, true);
    var checks = document.getElementById("names").getElementsByClassName("access");
    for (var c = 0; c < checks.length; ++c) checks[c].style.display = "none";
  } else {
    document.getElementById("message").textContent = "No logical drive of the controller can be presented selectively.";
  }
  document.getElementById("next").onclick = function () {
    var fields = [];
    for (var d = 0; d < numLogicalDrives; ++d) fields = fields.concat(AccessFields("drive-" + d, logicalDrive[d]));
    var names = numLogicalDrives > 0 ? NameFields("names", connectionNameFocus) : [];
    if (names === null) {
      document.getElementById("message").textContent = "A connection name holds a character that cannot be sent.";
      return false;
    }
    PostStep(source, next, fields.concat(names));
    return false;
  };
  document.getElementById("cancel").onclick = function () { PostStep(source, cancel, {}); return false; };
}

// The presentation state step: its choices; Next posts the chosen state to
// enabled or, for any other state, to disabled; Cancel goes to cancel.
function StateStep(source, enabled, disabled, cancel) {
  ShowChoices("choices", option, numChoices);
  document.getElementById("next").onclick = function () {
    var state = Chosen("choices");
    if (state === "") return false;
    PostStep(source, state == "ENABLE" ? enabled : disabled, { SSP_STATE: state });
    return false;
  };
  document.getElementById("cancel").onclick = function () { PostStep(source, cancel, {}); return false; };
}
