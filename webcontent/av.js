// Advanced mode: the navigation tree beside the tasks of the selected object,
// the task links and their browser actions, the More Information window, and
// the one-page forms of creating, setting and migrating. Needs page.js.

// The tree and the tasks frames of the advanced-mode page.
function ShowAdvancedMode(source) {
  window.LoadTree = function () { PostStep(source, "AV-CONFIG.htm", {}, "avtree"); };
  LoadTree();
  PostStep(source, "AV-00-DATA.htm", {}, "avtasks");
}

// The tree's entries select their object: its tasks come into the tasks frame.
function ShowSelectableTree(id, list, count) {
  ShowTree(id, list, count);
  var entries = document.getElementById(id).getElementsByClassName("entry");
  for (var i = 0; i < entries.length; ++i) {
    var entry = entries[i], link = document.createElement("a");
    link.href = "#";
    link.innerHTML = entry.innerHTML;
    entry.innerHTML = "";
    entry.appendChild(link);
    link.onclick = (function (key) {
      return function () { PostStep("AV-CONFIG", "AV-00.htm", { "NEW_FOCUS": key }, "avtasks"); return false; };
    })(entry.getAttribute("data-focus"));
  }
}

// The tasks of the selected object: a page link opens its wizard in place of
// advanced mode, a browser action runs here.
function ShowTasks(id, source, list, count) {
  var box = ShowList(id, list, count, function () { return "<a href=\"#\"></a>"; });
  var entries = box.getElementsByClassName("entry");
  for (var i = 0, n = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var a = entries[n++].getElementsByTagName("a")[0], target = String(list[i].link);
    a.innerHTML = Render(list[i].name);
    a.setAttribute("data-link", target);
    a.setAttribute("data-id", list[i].id);
    if (target.indexOf("javascript:") == 0) {
      // The program's own table holds these calls; no service text is in them.
      a.onclick = new Function(target.slice("javascript:".length));
    } else {
      // No page record names the spare-management form of creating an array:
      // that task opens the one of creating an array.
      var page = target == "AV-CA-SM-00.htm" ? "AV-CA-00.htm" : target;
      a.onclick = (function (page) { return function () { PostStep(source, page, {}, "work"); return false; }; })(page);
    }
  }
}

// The More Information window of the object, posted into a window of its own.
function OpenMoreInfoWindow(formName, focus, tag) {
  window.open("", "moreinfo", "width=600,height=500");
  var form = document.createElement("form");
  form.name = formName;
  form.method = "post";
  form.action = "MOREINFO.htm";
  form.target = "moreinfo";
  var fields = { "SOURCE": "AV-00", "FOCUS": focus, "TAG": tag };
  for (var name in fields) {
    var input = document.createElement("input");
    input.type = "hidden";
    input.name = name;
    input.value = fields[name];
    form.appendChild(input);
  }
  document.body.appendChild(form);
  form.submit();
  return false;
}

// A task that runs at once: after the confirmation, its command goes to the
// service of the page that runs it, and the tasks page comes back with the
// tree read again.
function AdvancedAction(page, command, question) {
  if (!window.confirm(question)) return false;
  var fields = {};
  fields[command] = "DEFAULT";
  if (parent.LoadTree) parent.reloadTree = true;
  PostStep(page, "AV-00.htm", fields);
  return false;
}
function AdvancedDeleteLogicalDrive() {
  return AdvancedAction("AV-DD-00", "DELETE_LDRIVE", "Delete the selected logical drive? Its data is lost.");
}
function AdvancedRemoveSpareArray() {
  return AdvancedAction("AV-RS-00", "DROP_ALL_SPARES", "Remove every spare of the selected array?");
}
function AdvancedDeleteArray() {
  return AdvancedAction("AV-DA-00", "DELETE_ARRAY", "Delete the selected array and its logical drives? Their data is lost.");
}
function AdvancedClearConfig() {
  return AdvancedAction("AV-CC-00", "CLEAR", "Clear the whole configuration? The data of every logical drive is lost.");
}

// What the selected object holds, in the words of its kind: a controller or an
// array has logical drives or not; a logical drive is one, and its own
// partition and software RAID sectors are told; a drive, a tape or a switch
// holds no logical drive of its own, so nothing is said of them.
function DrivesLine(item) {
  var type = item ? Number(item.itemType) : -1;
  var sectors = hasSWVRSectors ? " The drives hold software RAID sectors." : "";
  if (type == 0 || type == 1) {
    if (!isConfigured) return "Nothing is configured.";
    return (hasLogicalDrives ? "Logical drives are configured." : "No logical drive is configured.") +
        (hasPartitions ? " A logical drive holds a valid partition." : "") + sectors;
  }
  if (type == 2) return ((hasPartitions ? " The logical drive holds a valid partition." : "") + sectors).trim();
  return "";
}

// Called by the tasks page once shown: the tree follows a change made by an action.
function TasksShown() {
  if (parent.reloadTree && parent.LoadTree) {
    parent.reloadTree = false;
    parent.LoadTree();
  }
}

// A select box of the keys of a table, showing their texts.
function FillSelect(id, table, selected, label) {
  var select = document.getElementById(id);
  select.innerHTML = "";
  var keys = Object.keys(table || {});
  for (var i = 0; i < keys.length; ++i) {
    var option = document.createElement("option");
    option.value = keys[i];
    option.innerHTML = label ? label(keys[i]) : Render(table[keys[i]]);
    if (keys[i] == String(selected)) option.selected = true;
    select.appendChild(option);
  }
  return select;
}

function Value(id) { var e = document.getElementById(id); return e ? e.value : ""; }

// The stripe sizes the table holds for the chosen RAID level, the current
// stripe chosen where the level is the current one, else the level's default.
function FillStripes(raid, table) {
  var offered = {}, level = table[raid.value] || {};
  for (var s in level) offered[s] = stripeSizeStringTable[s] || s;
  var chosen = raid.value == selectedRaid ? selectedStripe : defaultStripeTable[raid.value];
  FillSelect("stripe", offered, chosen, function (s) { return Render(offered[s]); });
}

// The size limits of the chosen RAID level, stripe and maximum boot setting.
function CreateLimits() {
  var level = sizeTable[Value("raid")];
  if (!level) return null;
  if (hasStripeSize) level = level[Value("stripe")];
  if (!level) return null;
  return level[hasMaxBoot ? Value("maxBoot") : selectedMaxBoot] || null;
}

// The create form of the new logical drive: the stripes offered follow the
// RAID level, the size limits follow all three choices.
function ShowCreateForm() {
  FillSelect("raid", raidStringTable, selectedRaid);
  var raid = document.getElementById("raid");
  function stripes() { if (hasStripeSize) FillStripes(raid, sizeTable); }
  function limits() {
    var l = CreateLimits();
    document.getElementById("limits").textContent =
        l ? "From " + l.minSizeMB + " MB to " + l.maxSizeMB + " MB." : "No size fits these settings.";
    if (l) document.getElementById("size").value = l.maxSizeMB;
  }
  raid.onchange = function () { stripes(); limits(); };
  document.getElementById("stripeRow").style.display = hasStripeSize ? "" : "none";
  document.getElementById("maxBootRow").style.display = hasMaxBoot ? "" : "none";
  document.getElementById("cacheRow").style.display = hasAccelerator ? "" : "none";
  if (hasMaxBoot) FillSelect("maxBoot", maxBootStringTable, selectedMaxBoot).onchange = limits;
  if (hasAccelerator) FillSelect("cache", cacheStringTable, selectedCache);
  stripes();
  if (hasStripeSize) document.getElementById("stripe").onchange = limits;
  limits();
  document.getElementById("typeRow").style.display = isResourceVolumePossible ? "" : "none";
  document.getElementById("sourceRow").style.display = isResourceVolumePossible ? "" : "none";
  if (isResourceVolumePossible) {
    FillSelect("type", logicalDriveTypeStringTable, "DATA_VOLUME");
    FillSelect("source", sourceVolumeStringTable, selectedSourceVolume);
  }
}

// The create form's commands, or null with the reason shown.
function CreateFields() {
  var l = CreateLimits(), message = document.getElementById("message");
  if (!l) { message.textContent = "No size fits these settings."; return null; }
  var sectors = MegabytesToSectors(Value("size"), l.minSizeMB, l.maxSizeMB);
  if (sectors === null) { message.textContent = "Type a size from " + l.minSizeMB + " to " + l.maxSizeMB + " MB."; return null; }
  var fields = [["RAID", Value("raid")]];
  if (hasStripeSize) fields.push(["STRIPE", Value("stripe")]);
  if (hasMaxBoot) fields.push(["MAX_BOOT", Value("maxBoot")]);
  if (hasAccelerator) fields.push(["LDRIVE_CACHE", Value("cache")]);
  fields.push(["LDRIVE_SIZE", sectors]);
  if (isResourceVolumePossible && Value("type") == "RESOURCE_VOLUME") fields.push(["SOURCE_VOLUME", "*" + Value("source")]);
  fields.push(["END_TRANSACTION", "DEFAULT"]);
  return fields;
}

// The settings form: each select shows its current choice.
function ShowSettingsForm() {
  document.getElementById("expandRow").style.display = hasExpandPriority ? "" : "none";
  // The option arrays keep the service's order (high, medium, low); the text
  // tables are sorted by choice text.
  var text = function (table) { return function (key) { return Render(table[key]); }; };
  if (hasExpandPriority) FillSelect("expand", expandOption, selectedExpandPriority, text(expandStringTable));
  FillSelect("rebuild", rebuildOption, selectedRebuildPriority, text(rebuildStringTable));
  var ratios = {}, current = "";
  for (var i = 0; i < numRatioOptions; ++i) {
    ratios[ratioOption[i].id] = Render(ratioOption[i].name);
    if (ratioOption[i].checked) current = ratioOption[i].id;
  }
  FillSelect("ratio", ratios, current);
  document.getElementById("boxRow").style.display = hasBoxname ? "" : "none";
  if (hasBoxname) {
    document.getElementById("boxname").value = boxname;
    document.getElementById("boxname").maxLength = maxBoxnameLength;
  }
  ShowCheckboxes("caches", cacheOption, numCacheOptions);
  document.getElementById("delay").value = surfaceScanDelay;
  document.getElementById("delayLimits").textContent = "From " + minSurfaceScanDelay + " to " + maxSurfaceScanDelay + ".";
}

// The settings form's commands: only what changed.
function SettingsFields() {
  var fields = [];
  if (hasExpandPriority && Value("expand") != selectedExpandPriority) fields.push(["EXPAND_PRIORITY", Value("expand")]);
  if (Value("rebuild") != selectedRebuildPriority) fields.push(["REBUILD_PRIORITY", Value("rebuild")]);
  for (var i = 0; i < numRatioOptions; ++i)
    if (ratioOption[i].id == Value("ratio") && !ratioOption[i].checked)
      fields.push(["CACHE_RATIO", Value("ratio").replace("P", ":")]);
  if (hasBoxname && Value("boxname") != boxname) {
    if (!IsPostableText(Value("boxname"))) { document.getElementById("message").textContent = "The box name holds a character that cannot be sent."; return null; }
    fields.push(["BOXNAME", "*" + Value("boxname")]);
  }
  fields = fields.concat(AddDropFields("caches", "ENABLE_LDRIVE_CACHE", "DISABLE_LDRIVE_CACHE"));
  var delay = String(Value("delay")).trim();
  if (delay != String(surfaceScanDelay)) {
    if (!/^[0-9]{1,5}$/.test(delay) || Number(delay) < minSurfaceScanDelay || Number(delay) > maxSurfaceScanDelay) {
      document.getElementById("message").textContent = "Type a delay from " + minSurfaceScanDelay + " to " + maxSurfaceScanDelay + ".";
      return null;
    }
    fields.push(["SURFACE_SCAN_SET_DELAY", "*" + delay]);
  }
  return fields;
}

// The migrate form: the stripes offered follow the RAID level.
function ShowMigrateForm() {
  FillSelect("raid", raidStringTable, selectedRaid);
  var raid = document.getElementById("raid");
  function stripes() { FillStripes(raid, raidStripeTable); }
  raid.onchange = stripes;
  stripes();
}

function MigrateFields() {
  if (!raidStripeTable[Value("raid")] || !raidStripeTable[Value("raid")][Value("stripe")]) {
    document.getElementById("message").textContent = "This RAID level and stripe size cannot be had together.";
    return null;
  }
  return [["RAID", Value("raid")], ["STRIPE", Value("stripe")]];
}
