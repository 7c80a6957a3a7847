<html><head><title>Save switch settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Save switch settings</h1>
<p>The new settings are kept for the switch. Write them to the switch?</p>
<p><a id="save" href="#">Save</a> <a id="undo" href="#">Undo the changes</a></p>
<script>
document.getElementById("save").onclick = function () { PostStep("SW-SAVING", "SW-03.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("undo").onclick = function () { PostStep("SW-SAVING", "SW-03.htm", { "UNDO": "DEFAULT" }); return false; };
</script>
</body></html>
