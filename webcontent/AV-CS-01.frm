<html><head><title>Controller settings form</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="av.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CONTROLLER_SETTINGS>
</script></head><body>
<h1>Controller settings</h1>
<table>
<tr id="expandRow"><td>Expand priority</td><td><select id="expand"></select></td></tr>
<tr><td>Rebuild priority</td><td><select id="rebuild"></select></td></tr>
<tr><td>Accelerator ratio</td><td><select id="ratio"></select></td></tr>
<tr id="boxRow"><td>Box name</td><td><input id="boxname" type="text" size="24"></td></tr>
<tr><td>Surface scan delay (s)</td><td><input id="delay" type="text" size="5"> <span id="delayLimits"></span></td></tr>
</table>
<h2>Array accelerator of each logical drive</h2>
<div id="caches"></div>
<p><a id="apply" href="#">Apply</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowSettingsForm();
document.getElementById("apply").onclick = function () {
  var fields = SettingsFields();
  if (fields) PostStep("AV-CS-01", "SBX-AV-MAIN.htm", fields);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-CS-01", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
