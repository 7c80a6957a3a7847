<html><head><title>Save presentation</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Save presentation</h1>
<p>The presentation settings are changed in the image. Save them to the controller?</p>
<p><a id="save" href="#">Save</a> <a id="discard" href="#">Do not save</a></p>
<script>
document.getElementById("save").onclick = function () { PostStep("UB-SPV2-03", "UB-00.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("discard").onclick = function () { PostStep("UB-SPV2-03", "UB-00.htm", {}); return false; };
</script>
</body></html>
