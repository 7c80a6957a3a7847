<html><head><title>Extend logical drive size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_SIZE_CHOICES>
</script></head><body>
<h1>Extend logical drive</h1>
<p id="range"></p>
<p id="warning"></p>
<p><label>New size (MB): <input type="text" id="size"></label></p>
<p id="message"></p>
<p><a id="next" href="#">Extend</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("range").textContent = "The logical drive holds " + currentSizeMB + " MB; it can grow to " + maxSizeMB + " MB.";
var warning = "";
if (isExtensionWarningUpgradeFirmware)
  warning = "Upgrade the controller's firmware to version " + extensionFirmwareVersion + " before the extension.";
else if (isExtensionWarningWeak)
  warning = "The controller reports a minor warning for this extension.";
else if (hasExtensionWarning)
  warning = "The controller reports a warning for this extension.";
document.getElementById("warning").textContent = warning;
document.getElementById("size").value = String(currentSizeMB);
document.getElementById("next").onclick = function () {
  PostExtension("AV-XD-01", "SBX-AV-MAIN.htm", document.getElementById("size").value);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-XD-01", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
