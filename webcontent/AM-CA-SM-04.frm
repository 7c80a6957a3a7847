<html><head><title>Array created</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Array created</h1>
<p>The array is made in the image. Save the configuration to the controller, or first create a logical drive on it.</p>
<p><a id="save" href="#">Save</a> <a id="ldrive" href="#">Create a logical drive</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("save").onclick = function () { PostStep("AM-CA-SM-04", "UB-00.htm", [["END_TRANSACTION", "DEFAULT"], ["SAVE", "DEFAULT"]]); return false; };
document.getElementById("ldrive").onclick = function () { PostStep("AM-CA-SM-04", "UB-CD-00.htm", { "END_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-SM-04", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
