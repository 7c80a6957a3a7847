<html><head><title>Switch configuration done</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Switch configuration done</h1>
<p>The switch configuration is finished.</p>
<p><a id="menu" href="#">Controller tasks</a></p>
<script>
document.getElementById("menu").onclick = function () { PostStep("SW-03", "NU-01.htm", {}); return false; };
</script>
</body></html>
