<html><head><title>Create resource volume - source volume</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SOURCE_VOLUME_CHOICES>
</script></head><body>
<h1>Create resource volume - source volume</h1>
<p>Which logical drive does the resource volume serve?</p>
<form id="choices" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
SourceVolumeStep("UB-CRV");
</script>
</body></html>
