<html><head><title>Expand array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Expand array</h1>
<p>Unassigned physical drives are added to the selected array; its logical drives keep their data.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-EA-00", "AV-EA-01.htm", { "BEGIN_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-EA-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
