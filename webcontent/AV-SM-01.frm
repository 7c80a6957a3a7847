<html><head><title>Spare management - spares</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SPARE_ADD_CHOICES>
</script></head><body>
<h1>Spares of the selected array</h1>
<form id="spares" onsubmit="return false;"></form>
<p><a id="apply" href="#">Apply</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("spares", option, numChoices);
document.getElementById("apply").onclick = function () { PostAddDrop("AV-SM-01", "SBX-AV-MAIN.htm", "spares"); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AV-SM-01", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
