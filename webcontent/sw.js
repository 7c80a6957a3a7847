// The switch configuration steps: the switch's settings as a table, its
// tasks, the address fields and the commands of a changed setting. Needs page.js.

// The address the utility task opens.
var completeIpString = "";

function AddRow(table, caption, text) {
  var row = table.insertRow(-1);
  row.insertCell(-1).textContent = caption;
  row.insertCell(-1).textContent = text;
}

// Link state, slot, name and addresses; every text shown as text.
function ShowSwitchSettings(id) {
  var table = document.getElementById(id);
  AddRow(table, "Link", linkState);
  var slot = document.createElement("span");
  slot.innerHTML = Render(switchPosition.name);
  AddRow(table, "Position", slot.textContent);
  AddRow(table, "Name", switchName);
  table.rows[table.rows.length - 1].cells[1].id = "switchName";
  AddRow(table, "IP address", ip_address.join("."));
  AddRow(table, "Gateway", ip_gateway_address.join("."));
  AddRow(table, "Subnet mask", ip_subnet_mask.join("."));
  completeIpString = ip_address.join(".");
}

// The tasks as links that run their own script.
function ShowSwitchTasks(id, list, count) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var o = list[i], line = document.createElement("div"), link = document.createElement("a");
    line.className = "entry";
    link.href = "#";
    link.textContent = Render(o.name);
    link.setAttribute("data-link", o.link);
    link.onclick = new Function(String(o.link).replace(/^javascript:\s*/, ""));
    line.appendChild(link);
    var description = document.createElement("span");
    description.className = "description";
    description.innerHTML = Render(o.description);
    line.appendChild(description);
    box.appendChild(line);
  }
}

// A form of the page posting the step: its source, focus and stamp.
function StepForm(form, source) {
  var fields = { SOURCE: source, FOCUS: focusTag, TAG: userTag };
  for (var name in fields) {
    var input = document.createElement("input");
    input.type = "hidden";
    input.name = name;
    input.value = fields[name];
    form.appendChild(input);
  }
}

function OpenSwitchUtilityWindow(address) { window.open("http://" + address + "/", "switchUtility"); }

// Four number fields filled with the address.
function AddressFields(id, parts) {
  var cell = document.getElementById(id);
  for (var i = 0; i < 4; ++i) {
    var input = document.createElement("input");
    input.type = "text";
    input.size = 3;
    input.maxLength = 3;
    input.className = "part";
    input.value = parts[i] !== undefined ? parts[i] : "0";
    cell.appendChild(input);
    if (i < 3) cell.appendChild(document.createTextNode("."));
  }
}

// The address as the command takes it, "a+b+c+d", or null when a part is no
// number from 0 to 255.
function AddressValue(id) {
  var inputs = document.getElementById(id).getElementsByClassName("part"), parts = [];
  for (var i = 0; i < inputs.length; ++i) {
    var t = inputs[i].value.trim();
    if (!/^[0-9]{1,3}$/.test(t) || Number(t) > 255) return null;
    parts.push(String(Number(t)));
  }
  return parts.join("+");
}

// The commands of the form, or the text of what is wrong. A community
// string goes only when one was typed; the stored one stays otherwise.
function SwitchFields() {
  var fields = [], addresses = [["ip", "IP_ADDRESS"], ["gateway", "IP_GATEWAY_ADDRESS"], ["mask", "IP_SUBNET_MASK"]];
  for (var i = 0; i < addresses.length; ++i) {
    var value = AddressValue(addresses[i][0]);
    if (value === null) return "Each part of an address is a number from 0 to 255.";
    fields.push([addresses[i][1], value]);
  }
  var communities = [["read", "READ_COMMUNITY_STRING"], ["write", "WRITE_COMMUNITY_STRING"]];
  for (var c = 0; c < communities.length; ++c) {
    var text = document.getElementById(communities[c][0]).value;
    if (text === "") continue;
    if (text.length > maxCommunityString || !IsPostableText(text))
      return "A community string holds at most " + maxCommunityString + " letters, digits and common signs.";
    fields.push([communities[c][1], "*" + text]);
  }
  return fields;
}
