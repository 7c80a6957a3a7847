<html><head><title>Selective storage presentation</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Selective storage presentation</h1>
<p>Selective storage presentation decides which host adapters see the logical drives of the selected controller.
It is on while any adapter has access to a drive: it starts with the first grant, and switching it off removes every access.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AV-SPV2-00", "AV-SPV2-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-SPV2-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
