<html><head><title>Migrate RAID/stripe size settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="av.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_ADVANCED_SETTINGS>
</script></head><body>
<h1>Migrate RAID/stripe size</h1>
<table>
<tr><td>RAID level</td><td><select id="raid"></select></td></tr>
<tr><td>Stripe size</td><td><select id="stripe"></select></td></tr>
</table>
<p><a id="migrate" href="#">Migrate</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowMigrateForm();
document.getElementById("migrate").onclick = function () {
  var fields = MigrateFields();
  if (fields) PostStep("AV-MD-01", "SBX-AV-MAIN.htm", fields);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-MD-01", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
