<html><head><title>Switch tasks</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="sw.js"></script><script id="data">
var option = new Array();
var message = "Switch management utility";
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SWITCH_CONFIGURATION_TASKS>
<!.Request=SWITCH_CONFIGURATION>
</script></head><body>
<h1>Switch tasks</h1>
<table id="settings"></table>
<div id="tasks"></div>
<form name="beginTransactionForm" method="post" action="SW-02.htm"></form>
<form name="mainMenuForm" method="post" action="NU-01.htm"></form>
<p><a id="menu" href="#">Controller tasks</a></p>
<script>
ShowSwitchSettings("settings");
ShowSwitchTasks("tasks", option, numChoices);
StepForm(document.beginTransactionForm, "SW-00");
StepForm(document.mainMenuForm, "SW-00");
document.getElementById("menu").onclick = function () { PostStep("SW-00", "NU-01.htm", {}); return false; };
</script>
</body></html>
