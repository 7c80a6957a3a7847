<html><head><title>Create array drives</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=PDRIVE_ADD_CHOICES>
</script></head><body>
<h1>Drives of the new array</h1>
<form id="drives" onsubmit="return false;"></form>
<p><a id="create" href="#">Create</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("drives", option, numChoices);
document.getElementById("cancel").onclick = function () { PostStep("AV-CA-01", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" }); return false; };
document.getElementById("create").onclick = function () {
  if (CheckedCount("drives") == 0) { Say("Choose at least one drive."); return false; }
  PostAddDrop("AV-CA-01", "SBX-AV-MAIN.htm", "drives", [["END_TRANSACTION", "DEFAULT"]]);
  return false;
};
</script>
</body></html>
