// Shared by the stand-in templates: the browser side of the page texts and
// the rendering of the named texts the application writes.
// The stand-in text of a tag names the tag and takes every parameter.
function LoadString(tag) { return "[" + tag + "] <0> <1> <2> <3> <4>"; }

// A named text with its parameters put in for "<0>" to "<4>".
function Render(named) {
  if (!named) return "";
  var text = String(named.text);
  for (var i = 0; i < named.parmLength; ++i) text = text.split("<" + i + ">").join(named.parm[i]);
  return text.replace(/ ?<[0-9]>/g, "");
}

// One line per entry of the list, its name as the page shows it.
function ShowList(id, list, count, describe) {
  var box = document.getElementById(id);
  for (var i = 0; i < count; ++i) {
    if (!list || !list[i]) continue;
    var line = document.createElement("div");
    line.className = "entry";
    line.innerHTML = describe(list[i]);
    box.appendChild(line);
  }
}
