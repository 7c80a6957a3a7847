<html><head><title>Array drives</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=PDRIVE_ADD_CHOICES>
</script></head><body>
<h1>Drives of the new array</h1>
<form id="drives" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("drives", option, numChoices);
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-SM-01", "UB-00.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("next").onclick = function () { if (CheckedCount("drives") == 0) { Say("Choose at least one drive."); return false; }
    PostAddDrop("AM-CA-SM-01", "AM-CA-SM-02.htm", "drives"); return false; };
</script>
</body></html>
