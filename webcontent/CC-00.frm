<html><head><title>Controllers</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
var error = new Array(); var option = new Array();
<!.Request=DISCOVERY_CONTROLLER_CHOICES>
</script></head><body>
<h1>Controllers</h1>
<div id="errors"></div><div id="controllers"></div>
<script>
ShowList("errors", error, numErrors, function (e) { return Render(e.name); });
// Choosing a controller opens its task menu.
var box = document.getElementById("controllers");
for (var i = 0; i < numChoices; ++i) {
  if (!option[i]) continue;
  var line = document.createElement("div"), link = document.createElement("a");
  line.className = "entry";
  line.appendChild(document.createTextNode(option[i].focusTag + " "));
  link.href = "#";
  link.innerHTML = Render(option[i].name);
  link.onclick = (function (key) {
    return function () { PostStep("CC-00", "NU-01.htm", { NEW_FOCUS: key }); return false; };
  })(option[i].focusTag);
  line.appendChild(link);
  box.appendChild(line);
}
</script>
</body></html>
