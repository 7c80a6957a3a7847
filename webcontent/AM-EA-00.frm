<html><head><title>Expand array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Expand array</h1>
<p>Unassigned drives are added to an array; its logical drives keep their data, and may migrate to another RAID level where the expansion needs it.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-EA-00", "AM-EA-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-EA-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
