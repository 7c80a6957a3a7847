<html><head><title>Controller settings - begin</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Controller settings - begin</h1>
<p>Beginning the changes.</p>
<p class="error" id="error"></p>
<p><a id="cancel" href="#">Cancel</a></p>
<script>
PassOn("UB-CS", "00A", { "BEGIN_TRANSACTION": "DEFAULT" });
</script>
</body></html>
