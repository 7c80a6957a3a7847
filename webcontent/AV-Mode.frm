<html><head><title>Advanced mode</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="av.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Advanced mode</h1>
<iframe id="avtree" name="avtree" src="about:blank" width="40%" height="500"></iframe>
<iframe id="avtasks" name="avtasks" src="about:blank" width="57%" height="500"></iframe>
<p><a id="menu" href="#">Controller tasks</a></p>
<script>
ShowAdvancedMode("AV-MODE");
document.getElementById("menu").onclick = function () { PostStep("AV-MODE", "NU-01.htm", {}); return false; };
</script>
</body></html>
