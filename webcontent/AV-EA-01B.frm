<html><head><title>Expansion summary</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=PDRIVE_ADD_CHOICES>
</script></head><body>
<h1>The expansion</h1>
<p>These drives are added to the array:</p>
<div id="drives"></div>
<p><a id="next" href="#">Expand</a> <a id="back" href="#">Back</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowChecked("drives", option, numChoices);
document.getElementById("cancel").onclick = function () { PostStep("AV-EA-01B", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("next").onclick = function () { PostStep("AV-EA-01B", "SBX-AV-MAIN.htm", { "END_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("back").onclick = function () { PostStep("AV-EA-01B", "AV-EA-01.htm", {}); return false; };
</script>
</body></html>
