<html><head><title>Array created</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Array created</h1>
<p>The array is made in the image. Create a logical drive on it, or save the configuration to the controller.</p>
<p><a id="ldrive" href="#">Create a logical drive</a> <a id="save" href="#">Save</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("ldrive").onclick = function () { PostStep("AM-CA-04", "UB-CD-00.htm", { "END_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("save").onclick = function () { PostStep("AM-CA-04", "UB-SAVING.htm", { "END_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-04", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
