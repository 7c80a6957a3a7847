<html><head><title>Controller settings - box name</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=BOXNAME>
</script></head><body>
<h1>Controller settings - box name</h1>
<p><label>Box name: <input id="boxname" type="text" size="30"></label></p>
<p id="limits"></p>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
BoxNameStep();
</script>
</body></html>
