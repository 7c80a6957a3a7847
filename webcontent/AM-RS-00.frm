<html><head><title>Remove spare</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Remove spare</h1>
<p>Every spare of an array is removed.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-RS-00", "AM-RS-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-RS-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
