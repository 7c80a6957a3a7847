<html><head><title>Controller settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Controller settings</h1>
<p>Every setting of the selected controller is shown on the next page.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-CS-00", "AV-CS-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-CS-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
