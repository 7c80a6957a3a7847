<html><head><title>Array accelerator settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Array accelerator settings</h1>
<p>Each logical drive of the selected controller uses the array accelerator or not; they are chosen on the next page.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-LDCS-00", "AV-LDCS-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-LDCS-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
