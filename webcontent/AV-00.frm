<html><head><title>Advanced tasks</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="av.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=HAS_ERROR>
<!.Request=IS_SAVE_POSSIBLE>
<!.Request=LDRIVE_INFO>
<!.Request=ADVANCED_TASKS>
</script></head><body>
<h2 id="selected"></h2>
<p id="messages"></p>
<div id="tasks"></div>
<p id="drives"></p>
<p><a id="save" href="#">Save the configuration</a> <span id="saveMessage"></span></p>
<script>
var selected = document.getElementById("selected");
selected.innerHTML = typeof focusElement != "undefined" ? Render(focusElement.name) : "";
selected.setAttribute("data-focus", typeof focusElement != "undefined" ? focusElement.focusTag : "");
var kinds = [];
if (hasErrors) kinds.push("errors");
if (hasWarnings) kinds.push("warnings");
if (hasInfo) kinds.push("information");
document.getElementById("messages").textContent =
    hasStatusMessages ? "The controller reports " + kinds.join(", ") + "." : "The controller reports no message.";
ShowTasks("tasks", "AV-00", option, numChoices);
document.getElementById("drives").textContent = DrivesLine(typeof focusElement != "undefined" ? focusElement : null);
document.getElementById("save").style.display = canSave ? "" : "none";
// A save does not keep an array without a logical drive.
if (emptyArrayText) document.getElementById("saveMessage").textContent = emptyArrayText + ": a save does not keep an array without a logical drive.";
document.getElementById("save").onclick = function () { PostStep("AV-00", "AV-SAVING.htm", { "SAVE": "DEFAULT" }, "work"); return false; };
TasksShown();
</script>
</body></html>
