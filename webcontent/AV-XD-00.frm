<html><head><title>Extend logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Extend logical drive</h1>
<p>The selected logical drive grows into the free space of its array; its data stays.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-XD-00", "AV-XD-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-XD-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
