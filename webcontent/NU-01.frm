<html><head><title>Controller tasks</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CONFIG_TASKS>
</script></head><body>
<h1>Controller tasks</h1>
<p id="messages"></p>
<div id="tasks"></div>
<p><a id="configuration" href="#">Configuration</a> <a id="list" href="#">Controllers</a></p>
<script>
ShowStatusMessages("messages", "NU-01");
ShowLinks("tasks", "NU-01", option, numChoices);
document.getElementById("configuration").onclick = function () { PostStep("NU-01", "LB-CONFIG.htm", {}); return false; };
document.getElementById("list").onclick = function () { ShowControllerList(); return false; };
</script>
</body></html>
