<html><head><title>Delete logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Delete logical drive</h1>
<p>Deleting a logical drive loses all of its data.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("UB-DD-00", "UB-DD-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("UB-DD-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
