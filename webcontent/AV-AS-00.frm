<html><head><title>Assign spare</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Assign spare</h1>
<p>Unassigned drives are assigned to the selected array as spares on the next page.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-AS-00", "AV-AS-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-AS-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
