<html><head><title>RAID 1 migration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=AUTO_CONFIG_MIGRATION_CHOICES>
</script></head><body>
<h1>RAID 1 migration</h1>
<form id="choices" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="view" href="#">Configuration</a> <a id="cancel" href="#">Cancel</a></p>
<script>
if (!PassOnIfRedirected("LB-CC02", "LB-CC03.htm")) ShowChoices("choices", option, numChoices);
document.getElementById("next").onclick = function () { PostChoice("LB-CC02", "LB-CC03.htm", "choices", command); return false; };
document.getElementById("view").onclick = function () { ViewConfiguration("LB-CC02", "LB-CC03.htm", "choices", command); return false; };
WireExpressBackCancel("LB-CC02", "LB-CC01.htm");
</script>
</body></html>
