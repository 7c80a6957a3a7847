<html><head><title>Express configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Express configuration</h1>
<p>The controller holds a configuration. Two questions extend it with its unassigned drives.</p>
<p><a id="next" href="#">Next</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("LB-CC00", "LB-CC01.htm", {}); return false; };
</script>
</body></html>
