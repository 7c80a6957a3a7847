<html><head><title>Spare management</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Spare management</h1>
<p>The selected array's spares are chosen on the next page: checked drives become spares, unchecked ones stop being spares.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-SM-00", "AV-SM-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-SM-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
