<html><head><title>Migrate logical drive: stripe size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=STRIPE_CHOICES>
</script></head><body>
<h1>Migrate logical drive</h1>
<p>Choose the stripe size.</p>
<div id="stripes"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="back" href="#">Back</a></p>
<script>
ShowChoices("stripes", option, numChoices);
if (numChoices == 0) Say("The logical drive cannot migrate.");
document.getElementById("next").onclick = function () { PostChange("UB-MVD-03", "UB-MVD-04.htm", "stripes", "STRIPE", option, numChoices); return false; };
document.getElementById("back").onclick = function () { PostStep("UB-MVD-03", "UB-MVD-02.htm", {}); return false; };
</script>
</body></html>
