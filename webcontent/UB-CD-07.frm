<html><head><title>Create logical drive - save</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create logical drive - save</h1>
<p>Save the new logical drive to the controller?</p>
<p class="error" id="error"></p>
<p><a id="save" href="#">Save</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ClosingStepPage("UB-CD");
</script>
</body></html>
