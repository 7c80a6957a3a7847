<html><head><title>MoreInfo</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script>
// A row text with its parameters put in for the "<0name>" to "<4name>"
// placeholders; a placeholder without a parameter reads as no value.
function Fill(named) {
  if (!named) return "";
  return String(named.text).replace(/<([0-4])[^>]*>/g, function (whole, i) {
    return i < named.parmLength ? named.parm[i] : LoadString("PX_TAG_NONE");
  });
}
// The blanks the program joins around the texts of a label or a title, one
// where it wrote several; values are shown as the device gives them.
function OneBlank(html) { return String(html).replace(/ {2,}/g, " "); }

// The rows as a report: blank rows part the groups, a row with a label and no
// value heads the rows after it, and each group is a table of names and
// values under its heading. A group without a heading of its own is headed by
// what it describes: the first by the controller, the one that begins with the
// array by the array, any other by the window's object; a group headed as the
// one before it goes on in that table.
function ShowReport(id, list, count, objectTitle) {
  var box = document.getElementById(id), table = null, heading = "", groups = 0;
  function Table(caption) {
    if (table && caption == heading) return table;
    heading = caption;
    table = document.createElement("table");
    table.className = "report";
    var head = table.createCaption();
    head.innerHTML = caption;
    box.appendChild(table);
    ++groups;
    return table;
  }
  var fresh = true;
  for (var i = 0; i < count; ++i) {
    var o = list && list[i];
    if (!o) continue;
    var name = OneBlank(Fill(o.first)).trim(), value = Fill(o.second).trim();
    if (name == "" && String(o.second.text) == "") {
      fresh = true;
      continue;
    }
    if (String(o.second.text) == "") {
      fresh = false;
      table = null;
      Table(name);
      continue;
    }
    if (fresh) {
      var caption = groups == 0 ? LoadString("PX_TAG_CONTROLLER") :
          name == LoadString("PX_TAG_ARRAY").trim() ? LoadString("PX_TAG_ARRAY") + " " + value : objectTitle;
      Table(OneBlank(caption));
      fresh = false;
    }
    var row = Table(heading).insertRow(-1);
    row.className = "entry";
    var label = document.createElement("th");
    label.scope = "row";
    label.innerHTML = name;
    row.appendChild(label);
    row.insertCell(-1).innerHTML = value;
  }
}
</script><script id="data">
var option = new Array();
<!.Request=TAG>
<!.Request=FOCUS>
<!.Request=MORE_INFO>
</script></head><body>
<h1 id="title"></h1><div id="rows"></div>
<script>
if (typeof windowTitle !== "undefined") document.title = OneBlank(windowTitle);
var objectTitle = typeof pageTitle !== "undefined" ? OneBlank(pageTitle) : "";
document.getElementById("title").innerHTML = objectTitle;
if (typeof numChoices !== "undefined") ShowReport("rows", option, numChoices, objectTitle);
</script>
</body></html>
