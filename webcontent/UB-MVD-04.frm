<html><head><title>Migrate logical drive: save</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Migrate logical drive</h1>
<p>The migration is set up in the image. Save it to the controller?</p>
<p><a id="save" href="#">Save</a> <a id="discard" href="#">Do not save</a> <a id="back" href="#">Back</a></p>
<script>
document.getElementById("save").onclick = function () { PostStep("UB-MVD-04", "UB-00.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("discard").onclick = function () { PostStep("UB-MVD-04", "UB-00.htm", {}); return false; };
document.getElementById("back").onclick = function () { PostStep("UB-MVD-04", "UB-MVD-03.htm", {}); return false; };
</script>
</body></html>
