<html><head><title>Selective storage presentation</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Selective storage presentation</h1>
<p>Selective storage presentation decides which host adapters see each logical drive of the controller.
Switch presentation on or off for the selected logical drive, then grant or remove each adapter's access.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-SP-00", "AV-SP-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-SP-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
