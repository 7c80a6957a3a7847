<html><head><title>Save configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=IS_SAVE_POSSIBLE>
</script></head><body>
<h1>Save configuration</h1>
<p>Save the configuration to the controller?</p>
<p><a id="save" href="#">Save</a> <a id="discard" href="#">Do not save</a></p>
<p id="message"></p>
<script>
// A save would not keep an array without a logical drive; with nothing else
// to write it is not offered.
if (emptyArrayText) {
  document.getElementById("message").textContent = emptyArrayText + ": a save does not keep an array without a logical drive." +
      (canSave ? "" : " Create a logical drive on it, or do not save.");
  if (!canSave) document.getElementById("save").style.display = "none";
}
document.getElementById("save").onclick = function () { PostStep("UB-SAVING", "UB-00.htm", { "SAVE": "DEFAULT" }); return false; };
document.getElementById("discard").onclick = function () { PostStep("UB-SAVING", "UB-00.htm", {}); return false; };
</script>
</body></html>
