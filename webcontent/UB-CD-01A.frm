<html><head><title>Create logical drive - new logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create logical drive - new logical drive</h1>
<p>Making the new logical drive.</p>
<p class="error" id="error"></p>
<p><a id="cancel" href="#">Cancel</a></p>
<script>
NewDriveStep("UB-CD");
</script>
</body></html>
