<html><head><title>Migrate RAID/stripe size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Migrate RAID/stripe size</h1>
<p>The selected logical drive keeps its data while its RAID level or stripe size changes.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-MD-00", "AV-MD-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-MD-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
