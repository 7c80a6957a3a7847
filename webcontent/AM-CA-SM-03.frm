<html><head><title>Array spares</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SPARE_ADD_CHOICES>
</script></head><body>
<h1>Spares of the new array</h1>
<form id="spares" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("spares", option, numChoices);
document.getElementById("next").onclick = function () { PostAddDrop("AM-CA-SM-03", "AM-CA-SM-04.htm", "spares"); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-SM-03", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
</script>
</body></html>
