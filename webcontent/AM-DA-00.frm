<html><head><title>Delete array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Delete array</h1>
<p>An array is deleted with all of its logical drives.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-DA-00", "AM-DA-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-DA-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
