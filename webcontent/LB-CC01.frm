<html><head><title>Policy</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=AUTO_CONFIG_POLICY_CHOICES>
</script></head><body>
<h1>Policy</h1>
<form id="choices" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="view" href="#">Configuration</a> <a id="cancel" href="#">Cancel</a></p>
<script>
if (!PassOnIfRedirected("LB-CC01", "LB-CC02.htm")) ShowChoices("choices", option, numChoices);
document.getElementById("next").onclick = function () { PostChoice("LB-CC01", "LB-CC02.htm", "choices", command); return false; };
document.getElementById("view").onclick = function () { ViewConfiguration("LB-CC01", "LB-CC02.htm", "choices", command); return false; };
WireExpressBackCancel("LB-CC01", "LB-CC00.htm");
</script>
</body></html>
