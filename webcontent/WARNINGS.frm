<html><head><title>Messages</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
var option = new Array();
<!.Request=TAG>
<!.Request=FOCUS>
<!.Request=ERROR_INFO>
</script></head><body>
<h1>Messages</h1>
<div id="messages"></div>
<p><a id="menu" href="#">Controller tasks</a> <a id="list" href="#">Controllers</a></p>
<script>
// The controller as the list of controllers named it, when this tab chose it there.
var controllerName = "";
try { controllerName = sessionStorage.getItem("controllerName") || ""; } catch (e) {}
if (controllerName) document.getElementsByTagName("h1")[0].innerHTML = "Messages of " + controllerName;
// Each message with the object it concerns, as the controller reports it, with its code.
ShowList("messages", option, typeof numChoices == "undefined" ? 0 : numChoices, function (o) {
  var object = MessageObject(o, controllerName);
  return (object ? "<span class=\"object\">" + object + "</span> \u2014 " : "") + Render(o.name) + " (" + Number(o.errorCode) + ")";
});
var entries = document.getElementById("messages").getElementsByClassName("entry");
for (var i = 0, n = 0; i < numChoices; ++i) {
  if (!option[i]) continue;
  entries[n].setAttribute("data-code", option[i].errorCode);
  entries[n++].setAttribute("data-type", option[i].messageType);
}
document.getElementById("menu").onclick = function () { PostStep("WARNINGS", "NU-01.htm", {}); return false; };
document.getElementById("list").onclick = function () { ShowControllerList(); return false; };
</script>
</body></html>
