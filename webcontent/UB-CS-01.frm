<html><head><title>Controller settings - expand priority</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=EXPAND_PRIORITY_CHOICES>
</script></head><body>
<h1>Controller settings - expand priority</h1>
<p>How fast are arrays expanded?</p>
<form id="choices" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
PriorityStep("01");
</script>
</body></html>
