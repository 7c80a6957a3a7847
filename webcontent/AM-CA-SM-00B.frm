<html><head><title>Array made</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Array made</h1>
<p>The new array holds no drive yet.</p>
<p><a id="next" href="#">Choose its drives</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-CA-SM-00B", "AM-CA-SM-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-SM-00B", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
