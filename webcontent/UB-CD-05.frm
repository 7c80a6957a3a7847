<html><head><title>Create logical drive - size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_SIZE_CHOICES>
</script></head><body>
<h1>Create logical drive - size</h1>
<p><label>Size in MB: <input id="size" type="text" size="12"></label></p>
<p id="limits"></p>
<p class="warning" id="changed"></p>
<p id="last"></p>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
SizeStep("UB-CD");
</script>
</body></html>
