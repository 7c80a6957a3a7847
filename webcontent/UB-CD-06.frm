<html><head><title>Create logical drive - array accelerator</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_CACHE_CHOICES>
</script></head><body>
<h1>Create logical drive - array accelerator</h1>
<p>Use the array accelerator for it?</p>
<form id="choices" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
EnableStep("UB-CD", "06", hasAccelerator, "05");
</script>
</body></html>
