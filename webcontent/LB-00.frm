<html><head><title>Arrays</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Express configuration</h1>
<p>The controller holds no configuration. Three questions make one of its unassigned drives.</p>
<p><a id="next" href="#">Next</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("LB-00", "LB-01.htm", {}); return false; };
</script>
</body></html>
