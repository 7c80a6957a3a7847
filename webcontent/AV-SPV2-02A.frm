<html><head><title>Removed access</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=HAS_REMOVED_ACCESS>
</script></head><body>
<h1>Removed access</h1>
<p id="removed"></p>
<p><a id="next" href="#">Continue</a> <a id="back" href="#">Back</a></p>
<script>
document.getElementById("removed").textContent = hasRemovedAccess
    ? "Host adapters lose their access to logical drives: their hosts no longer see those drives once the configuration is saved."
    : "No host adapter loses its access to a logical drive.";
document.getElementById("next").onclick = function () { PostStep("AV-SPV2-02A", "SBX-AV-MAIN.htm", {}); return false; };
document.getElementById("back").onclick = function () { PostStep("AV-SPV2-02A", "AV-SPV2-02.htm", {}); return false; };
</script>
</body></html>
