<html><head><title>Spares removed</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Spares removed</h1>
<p>The spares are removed in the image. Save the configuration to the controller?</p>
<p><a id="save" href="#">Save</a> <a id="discard" href="#">Do not save</a></p>
<p id="message"></p>
<script>
document.getElementById("save").onclick = function () { PostStep("AM-RS-02", "UB-00.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("discard").onclick = function () { PostStep("AM-RS-02", "UB-00.htm", {}); return false; };
</script>
</body></html>
