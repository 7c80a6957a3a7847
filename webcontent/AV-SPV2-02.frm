<html><head><title>Host access</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="ub-sp.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=HBA_WW_IDS_ALL_LDRIVES>
</script></head><body>
<h1>Host access</h1>
<p>Check, for each logical drive, the host adapters that may see it.</p>
<div id="drives"></div>
<h2>Connections</h2>
<div id="names"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
var drives = document.getElementById("drives");
for (var d = 0; d < numLogicalDrives; ++d) {
  var list = hbaOptions[logicalDrive[d]], title = document.createElement("h2"), box = document.createElement("div");
  title.textContent = "Logical drive " + list.ldriveId;
  box.id = "drive-" + d;
  box.setAttribute("data-key", logicalDrive[d]);
  drives.appendChild(title);
  drives.appendChild(box);
  ShowAdapters(box.id, list, list.numChoices, false);
}
if (numLogicalDrives > 0) {
  var named = hbaOptions[connectionNameFocus];
  ShowAdapters("names", named, named.numChoices, true);
  var checks = document.getElementById("names").getElementsByClassName("access");
  for (var c = 0; c < checks.length; ++c) checks[c].style.display = "none";
} else {
  document.getElementById("message").textContent = "No logical drive of the controller can be presented selectively.";
}
document.getElementById("next").onclick = function () {
  var fields = [];
  for (var d = 0; d < numLogicalDrives; ++d) fields = fields.concat(AccessFields("drive-" + d, logicalDrive[d]));
  var names = numLogicalDrives > 0 ? NameFields("names", connectionNameFocus) : [];
  if (names === null) {
    document.getElementById("message").textContent = "A connection name holds a character that cannot be sent.";
    return false;
  }
  PostStep("AV-SPV2-02", "AV-SPV2-02A.htm", fields.concat(names));
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-SPV2-02", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
