<html><head><title>Create resource volume - stripe size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=STRIPE_CHOICES>
</script></head><body>
<h1>Create resource volume - stripe size</h1>
<p>Which stripe size?</p>
<form id="choices" onsubmit="return false;"></form>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
StripeStep("UB-CRV");
</script>
</body></html>
