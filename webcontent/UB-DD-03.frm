<html><head><title>Delete logical drive: save</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Delete logical drive</h1>
<p>The logical drive is deleted in the image. Save it to the controller?</p>
<p><a id="save" href="#">Save</a> <a id="discard" href="#">Do not save</a></p>
<script>
document.getElementById("save").onclick = function () { PostStep("UB-DD-03", "UB-00.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("discard").onclick = function () { PostStep("UB-DD-03", "UB-00.htm", {}); return false; };
</script>
</body></html>
