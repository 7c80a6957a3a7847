<html><head><title>Controller settings - save</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Controller settings - save</h1>
<p>Save the settings to the controller?</p>
<p class="error" id="error"></p>
<p><a id="save" href="#">Save</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ClosingStepPage("UB-CS");
</script>
</body></html>
