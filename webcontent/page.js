// The script library of the stand-in templates: the page texts, the rendering
// of named texts, items, option lists and trees, and the form post of a step.

// The text of a tag; a tag without a text shows as itself, which the walks catch.
function LoadString(tag) {
  if (typeof pageTexts != "undefined" && Object.prototype.hasOwnProperty.call(pageTexts, tag)) return pageTexts[tag];
  return String(tag);
}

// A named text with its parameters put in for "<0>" to "<4>"; a plain text as
// it is. The result is display text: HTML.
function Render(named) {
  if (named === undefined || named === null) return "";
  if (typeof named != "object") return String(named).replace(/ ?<[0-9]>/g, "");
  var text = String(named.text);
  for (var i = 0; i < named.parmLength; ++i) text = text.split("<" + i + ">").join(Render(named.parm[i]));
  return text.replace(/ ?<[0-9]>/g, "");
}

// One line per entry of the list, its display text as describe gives it.
function ShowList(id, list, count, describe) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var line = document.createElement("div");
    line.className = "entry";
    line.innerHTML = describe(list[i], i);
    box.appendChild(line);
  }
  return box;
}

// The display text of an item. A failed drive has no size to show: it is
// named as failed at its place (the item's second name part).
var kFailed = 42;
function ItemName(o) {
  if ((o.itemType == 3 || o.itemType == 6) && o.status == kFailed && o.name && o.name.parmLength >= 2)
    return "Failed drive at " + Render(o.name.parm[1]);
  return Render(o.name);
}

// The object a message concerns, by the deepest level of its focus tag and
// the names the message carries: a physical drive its size, place and array;
// a logical drive its number, RAID level, array and size; an array its id;
// the page's own controller the name given.
function MessageObject(o, controllerName) {
  var tag = String(o.focusTag || ""), parm = o.name && o.name.parm ? o.name.parm : [];
  function part(i) { return i < o.name.parmLength ? Render(parm[i]).trim() : ""; }
  function array(id) { return id ? " of " + Render({ text: LoadString("PX_TAG_ARRAY_NAME"), parm: [id], parmLength: 1 }) : ""; }
  if (/(^|-)PHY[0-9A-F]/.test(tag)) return "Physical drive at " + part(1) + array(part(2));
  if (/(^|-)LD[0-9A-F]/.test(tag)) {
    return Render({ text: LoadString("PX_TAG_LDRIVE_NAME"), parm: [part(0), part(3), part(1)], parmLength: 3 }) + array(part(2));
  }
  if (/(^|-)ARY[0-9A-F]/.test(tag)) return Render({ text: LoadString("PX_TAG_ARRAY_NAME"), parm: [part(0)], parmLength: 1 });
  if (/(^|-)CTR[0-9A-F]/.test(tag)) {
    var own = typeof focusTag != "undefined" && tag == focusTag;
    return own && controllerName ? controllerName : "The controller";
  }
  return "";
}

// Names the kinds of message the controller reports, with a link to the list.
function ShowStatusMessages(id, source) {
  var kinds = [];
  if (hasErrors) kinds.push("errors");
  if (hasWarnings) kinds.push("warnings");
  if (hasInfo) kinds.push("information");
  var box = document.getElementById(id);
  box.textContent = hasStatusMessages ? "The controller reports " + kinds.join(", ") + ". " :
      "The controller reports no message.";
  if (!hasStatusMessages) return;
  var link = document.createElement("a");
  link.id = "showMessages";
  link.href = "#";
  link.textContent = "Show the messages";
  link.onclick = function () { PostStep(source, "WARNINGS.htm", {}); return false; };
  box.appendChild(link);
}

// One option of a list as a labelled input of the type given ("radio",
// "checkbox"), named after the list, with its name and description; the input.
function ShowOption(box, id, o, type) {
  var line = document.createElement("label");
  line.className = "entry";
  var input = document.createElement("input");
  input.type = type;
  input.name = id;
  input.value = o.id;
  input.checked = !!o.checked;
  line.appendChild(input);
  var name = document.createElement("span");
  name.innerHTML = Render(o.name);
  line.appendChild(name);
  var description = document.createElement("span");
  description.className = "description";
  description.innerHTML = Render(o.description);
  line.appendChild(description);
  box.appendChild(line);
  box.appendChild(document.createElement("br"));
  return input;
}

// An option list whose options link to the first page of their step: each
// entry posts the step to its link.
function ShowLinks(id, source, list, count) {
  var box = ShowList(id, list, count, function (o) {
    return "<a href=\"#\"></a><span class=\"description\"></span>";
  });
  var entries = box.getElementsByClassName("entry");
  for (var i = 0, n = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var entry = entries[n++], o = list[i];
    var link = entry.getElementsByTagName("a")[0];
    link.innerHTML = Render(o.name);
    link.setAttribute("data-link", o.link);
    link.onclick = (function (target) { return function () { PostStep(source, target, {}); return false; }; })(o.link);
    entry.getElementsByClassName("description")[0].innerHTML = Render(o.description);
  }
}

// A navigation tree: one entry per option, indented by its level, marked
// when it is the last at its level or carries a noticeable change.
function ShowTree(id, list, count) {
  var box = ShowList(id, list, count, ItemName);
  var entries = box.getElementsByClassName("entry");
  for (var i = 0, n = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var entry = entries[n++], o = list[i];
    entry.className = "entry level" + o.level + (o.isLast ? " last" : "") + (o.hasHighlight ? " highlight" : "");
    entry.style.marginLeft = (2 * o.level) + "em";
    entry.setAttribute("data-level", o.level);
    entry.setAttribute("data-type", o.itemType);
    entry.setAttribute("data-focus", o.focusTag);
  }
}

// What typed text may hold: what the request parser keeps.
function IsPostableText(text) { return /^[A-Za-z0-9 _\-\\:.*!#()+@,\/]*$/.test(String(text)); }

// Posts one step: SOURCE the page's own name, FOCUS and TAG of the page, then
// the fields, to the next step's page. The fields are an object of names and
// values, or a list of [name, value] pairs where a command repeats. The page
// comes into the named frame when one is given, else into this one.
function PostStep(source, target, fields, frame) {
  var form = document.createElement("form");
  form.method = "post";
  form.action = target;
  if (frame) form.target = frame;
  function add(name, value) {
    var input = document.createElement("input");
    input.type = "hidden";
    input.name = name;
    input.value = value;
    form.appendChild(input);
  }
  // The assisted task list that follows a save says the changes are saved.
  var saving = false;
  add("SOURCE", source);
  add("FOCUS", typeof focusTag != "undefined" ? focusTag : "");
  add("TAG", typeof userTag != "undefined" ? userTag : "");
  if (Array.isArray(fields)) {
    for (var i = 0; i < fields.length; ++i) {
      add(fields[i][0], fields[i][1]);
      saving = saving || fields[i][0] == "SAVE";
    }
  } else {
    for (var name in fields) if (Object.prototype.hasOwnProperty.call(fields, name)) add(name, fields[name]);
    saving = Object.prototype.hasOwnProperty.call(fields, "SAVE");
  }
  try {
    if (saving && target == "UB-00.htm") sessionStorage.setItem("saved", "1"); else sessionStorage.removeItem("saved");
  } catch (e) {}
  document.body.appendChild(form);
  form.submit();
}

// Leaves the page's controller for the list of controllers: the discovery
// request, which also lets go of the controller this page holds, so that
// choosing it again (or another user choosing it) finds it free. The list
// comes into the named frame when one is given, else into this one.
function ShowControllerList(frame) {
  PostStep("CC-INIT", "CC-00.htm", { IMAGE_UNLOCK: "DEFAULT", DISCOVER: "DEFAULT" }, frame);
}

// Where the error page's way back goes. A failed save shows the controller as
// read again in the configuration view; an error of the controller's image
// (held, out of date, not editable, gone) and a request from an error page
// go to the list of controllers, without the controller; anything else goes
// back to the page the request came from.
var kControllerErrors = [278, 279, 280, 281, 290, 298, 518, 2563, 2564];
function ErrorPageBack(page) {
  var code = Number(option && option.name && option.name.parm ? option.name.parm[0] : 0);
  var from = String(typeof sourcePage == "undefined" ? "" : sourcePage).toUpperCase();
  try { sessionStorage.removeItem("saved"); } catch (e) {}
  if (code == 268) return { text: "Configuration", go: function () { PostStep(page, "LB-CONFIG.htm", {}); } };
  if (kControllerErrors.indexOf(code) >= 0 || from == "" || from == ".HTM" || from == "CRITICALERROR.HTM" ||
      from == "OPERATIONFAILUREERROR.HTM") {
    return { text: "Controllers", go: function () {
      focusTag = "";
      userTag = "";
      PostStep("CC-INIT", "CC-00.htm", { DISCOVER: "DEFAULT" });
    } };
  }
  return { text: "Back", go: function () { PostStep(page, sourcePage, {}); } };
}

// Tells the application's frame that this page is shown: its own history.
window.addEventListener("load", function () {
  try {
    if (window.top !== window && typeof window.top.PageShown == "function") window.top.PageShown(window);
  } catch (e) {}
});
