<html><head><title>Controller settings - logical drive accelerator</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_CACHE_CHOICES>
</script></head><body>
<h1>Controller settings - logical drive accelerator</h1>
<p>Which logical drives use the array accelerator?</p>
<form id="drives" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
AcceleratorStep();
</script>
</body></html>
