<html><head><title>Expansion drives</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=PDRIVE_ADD_CHOICES>
</script></head><body>
<h1>Drives to add</h1>
<p id="even"></p>
<form id="drives" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("drives", option, numChoices);
document.getElementById("cancel").onclick = function () { PostStep("AV-EA-01", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
if (requiresEven) document.getElementById("even").textContent = "A logical drive of the array needs an even number of drives to add.";
document.getElementById("next").onclick = function () { var n = CheckedCount("drives");
    if (n == 0) { Say("Choose at least one drive."); return false; }
    if (requiresEven && n % 2 != 0) { Say("Choose an even number of drives."); return false; }
    PostAddDrop("AV-EA-01", "AV-EA-01A.htm", "drives", [["END_ADD_PDRIVE", "DEFAULT"]]); return false; };
</script>
</body></html>
