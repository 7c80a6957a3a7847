<html><head><title>Array expanded</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Array expanded</h1>
<p>The expansion is made in the image; the controller carries it out once the configuration is saved.</p>
<p><a id="save" href="#">Save</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("save").onclick = function () { PostStep("AM-EA-03", "UB-SAVING.htm", { "END_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-EA-03", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
