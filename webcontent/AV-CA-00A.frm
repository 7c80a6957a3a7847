<html><head><title>Create array - new array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create array - new array</h1>
<p id="state">Making the new array.</p>
<p><a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
// The new array's key is this page's focus; the next page chooses its drives.
document.getElementById("cancel").onclick = function () {
  PostStep("AV-CA-00A", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" });
  return false;
};
if (focusTag !== "") PostStep("AV-CA-00A", "AV-CA-01.htm", {});
else document.getElementById("state").textContent = "The new array could not be made.";
</script>
</body></html>
