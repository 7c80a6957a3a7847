<html><head><title>Assisted tasks</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=HAS_ERROR>
<!.Request=IS_SAVE_POSSIBLE>
<!.Request=UB_TASKS>
</script></head><body>
<h1>Assisted tasks</h1>
<p id="messages"></p>
<div id="tasks"></div>
<p id="save"></p>
<p><a id="configuration" href="#">Configuration</a> <a id="menu" href="#">Controller tasks</a> <a id="list" href="#">Controllers</a></p>
<script>
ShowStatusMessages("messages", "UB-00");
ShowLinks("tasks", "UB-00", option, numChoices);
var saved = false;
try { saved = sessionStorage.getItem("saved") == "1"; sessionStorage.removeItem("saved"); } catch (e) {}
document.getElementById("save").textContent = saved && !canSave ? "The changes are saved to the controller." :
    canSave ? "Changes to save." : "Nothing to save.";
if (emptyArrayText) document.getElementById("save").textContent += " " + emptyArrayText + ": a save does not keep an array without a logical drive.";
document.getElementById("configuration").onclick = function () { PostStep("UB-00", "LB-CONFIG.htm", {}); return false; };
document.getElementById("menu").onclick = function () { PostStep("UB-00", "NU-01.htm", {}); return false; };
document.getElementById("list").onclick = function () { ShowControllerList(); return false; };
</script>
</body></html>
