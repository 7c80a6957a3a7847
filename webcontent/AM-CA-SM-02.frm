<html><head><title>Spare question</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=IS_SPARE_POSSIBLE>
</script></head><body>
<h1>Spares</h1>
<p>Assign spare drives to the new array?</p>
<p><a id="yes" href="#">Assign spares</a> <a id="no" href="#">No spares</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
PassOnIfRedirected("AM-CA-SM-02", "AM-CA-SM-04.htm");
document.getElementById("yes").onclick = function () { PostStep("AM-CA-SM-02", "AM-CA-SM-03.htm", {}); return false; };
document.getElementById("no").onclick = function () { PostStep("AM-CA-SM-02", "AM-CA-SM-04.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-SM-02", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
