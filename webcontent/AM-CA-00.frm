<html><head><title>Create array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create array</h1>
<p>A new array is made of unassigned physical drives; spares can be assigned to it.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-CA-00", "AM-CA-00A.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
