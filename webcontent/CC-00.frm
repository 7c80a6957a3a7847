<html><head><title>Controllers</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
var error = new Array(); var option = new Array();
<!.Request=TAG>
<!.Request=DISCOVERY_CONTROLLER_CHOICES>
</script></head><body>
<h1>Controllers</h1>
<div id="errors"></div><div id="controllers"></div>
<p id="none" hidden>No controllers have been found yet. <a id="discover" href="#">Find the controllers</a></p>
<script>
// Without the discovery request the page has no list: it offers to make one.
if (typeof numChoices == "undefined") {
  document.getElementById("none").hidden = false;
  document.getElementById("discover").onclick = function () {
    PostStep("CC-INIT", "CC-00.htm", { DISCOVER: "DEFAULT" }); return false;
  };
} else {
  ShowList("errors", error, numErrors, function (e) { return Render(e.name); });
  if (numChoices == 0) {
    document.getElementById("none").hidden = false;
    document.getElementById("none").firstChild.textContent = "No controllers are found. ";
    document.getElementById("discover").textContent = "Look again";
  }
}
// Two controllers of one box share a name: their world-wide IDs tell them
// apart, and the two of a redundant pair are its active and its standby one.
function Place(o, shared) {
  var parts = [];
  if (o.isRedundant) parts.push((o.isPrimary ? "active" : "standby") + " controller of a redundant pair");
  if (o.isFibre && o.wwn && shared) parts.push("world-wide ID " + o.wwn);
  if (o.serialnumber) parts.push("serial number " + o.serialnumber);
  return parts.length ? " (" + parts.join(", ") + ")" : "";
}
// Choosing a controller opens its task menu.
var box = document.getElementById("controllers"), names = {};
var count = typeof numChoices == "undefined" ? 0 : numChoices;
for (var i = 0; i < count; ++i) if (option[i]) names[Render(option[i].name)] = (names[Render(option[i].name)] || 0) + 1;
for (var i = 0; i < count; ++i) {
  if (!option[i]) continue;
  var line = document.createElement("div"), link = document.createElement("a"), shown = Render(option[i].name);
  line.className = "entry";
  line.setAttribute("data-focus", option[i].focusTag);
  link.href = "#";
  link.innerHTML = shown;
  // The pages of the controller name it as it is listed here.
  link.onclick = (function (key, name) {
    return function () {
      try { sessionStorage.setItem("controllerName", name); } catch (e) {}
      PostStep("CC-00", "NU-01.htm", { NEW_FOCUS: key });
      return false;
    };
  })(option[i].focusTag, shown + Place(option[i], names[shown] > 1));
  line.appendChild(link);
  var place = document.createElement("span");
  place.className = "description";
  place.textContent = Place(option[i], names[shown] > 1);
  line.appendChild(place);
  box.appendChild(line);
}
</script>
</body></html>
