<html><head><title>Create resource volume settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="av.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_ADVANCED_SETTINGS>
</script></head><body>
<h1>Create resource volume</h1>
<p id="last"></p>
<table>
<tr><td>RAID level</td><td><select id="raid"></select></td></tr>
<tr id="stripeRow"><td>Stripe size</td><td><select id="stripe"></select></td></tr>
<tr id="maxBootRow"><td>Maximum boot</td><td><select id="maxBoot"></select></td></tr>
<tr id="cacheRow"><td>Array accelerator</td><td><select id="cache"></select></td></tr>
<tr id="typeRow"><td>Type</td><td><select id="type"></select></td></tr>
<tr id="sourceRow"><td>Source volume</td><td><select id="source"></select></td></tr>
<tr><td>Size (MB)</td><td><input id="size" type="text" size="12"> <span id="limits"></span></td></tr>
</table>
<p><a id="create" href="#">Create</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("last").textContent =
    isLastPossibleLogicalDrive ? "This is the last logical drive the controller can take." : "";
ShowCreateForm();
document.getElementById("create").onclick = function () {
  var fields = CreateFields();
  if (fields) PostStep("AV-CRV-01", "SBX-AV-MAIN.htm", fields);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-CRV-01", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
