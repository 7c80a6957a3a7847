<html><head><title>Online spare</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=AUTO_CONFIG_SPARE_CHOICES>
</script></head><body>
<h1>Online spare</h1>
<form id="choices" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="view" href="#">Configuration</a> <a id="cancel" href="#">Cancel</a></p>
<script>
if (!PassOnIfRedirected("LB-02", "LB-03.htm")) ShowChoices("choices", option, numChoices);
document.getElementById("next").onclick = function () { PostChoice("LB-02", "LB-03.htm", "choices", command); return false; };
document.getElementById("view").onclick = function () { ViewConfiguration("LB-02", "LB-03.htm", "choices", command); return false; };
WireExpressBackCancel("LB-02", "LB-01.htm");
</script>
</body></html>
