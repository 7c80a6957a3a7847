<html><head><title>Controller settings - accelerator ratio</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CACHE_RATIO_CHOICES>
</script></head><body>
<h1>Controller settings - accelerator ratio</h1>
<p>How is the accelerator shared between reads and writes?</p>
<form id="choices" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
PriorityStep("03", "02A");
</script>
</body></html>
