<html><head><title>Configuration saved</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Configuration saved</h1>
<p>The changes are saved to the controller.</p>
<p><a id="back" href="#">Advanced mode</a> <a id="menu" href="#">Controller tasks</a></p>
<script>
document.getElementById("back").onclick = function () { PostStep("AV-SAVING", "SBX-AV-MAIN.htm", {}); return false; };
document.getElementById("menu").onclick = function () { PostStep("AV-SAVING", "NU-01.htm", {}); return false; };
</script>
</body></html>
