<html><head><title>Expansion migration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var migrationOption = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=ARRAY_MIGRATION_CHOICES>
</script></head><body>
<h1>RAID migration</h1>
<p id="needed"></p>
<form id="migration" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ExpandMigrationStep("AM-EA-02A", "AM-EA-02B.htm", "UB-00.htm");
</script>
</body></html>
