<html><head><title>Migrate logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Migrate logical drive</h1>
<p>Migration moves a logical drive to another RAID level or stripe size; its data is kept.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () { PostStep("UB-MVD-00", "UB-MVD-01.htm", {}); return false; };
document.getElementById("cancel").onclick = function () { PostStep("UB-MVD-00", "UB-00.htm", {}); return false; };
</script>
</body></html>
