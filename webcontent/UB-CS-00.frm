<html><head><title>Controller settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Controller settings</h1>
<p>Sets the expand and rebuild priorities, the array accelerator of each logical drive, the accelerator's read/write ratio and the box name, one question a step. Nothing is written to the controller until the last step saves it.</p>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
EntryStep("UB-CS");
</script>
</body></html>
