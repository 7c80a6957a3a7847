<html><head><title>Clear configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Clear configuration</h1>
<p>Clearing deletes every array and logical drive of the controller.</p>
<p><a id="next" href="#">Next</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("UB-CC-00", "UB-CC-01.htm", {}); return false; };
</script>
</body></html>
