<html><head><title>Create resource volume - new logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create resource volume - new logical drive</h1>
<p id="state">Making the new logical drive.</p>
<p><a id="cancel" href="#">Cancel</a></p>
<script>
// The new drive's key is this page's focus; the form edits that drive.
document.getElementById("cancel").onclick = function () {
  PostStep("AV-CRV-00A", "SBX-AV-MAIN.htm", { "UNDO_TRANSACTION": "DEFAULT" });
  return false;
};
if (focusTag !== "") PostStep("AV-CRV-00A", "AV-CRV-01.htm", {});
else document.getElementById("state").textContent = "The new logical drive could not be made.";
</script>
</body></html>
