<html><head><title>Host access</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="ub-sp.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SSP_STATE>
<!.Request=HBA_WW_IDS>
</script></head><body>
<h1>Host access</h1>
<p>Check the host adapters that may see the logical drive; name their connections.</p>
<div id="adapters"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
if (!PassOnIfRedirected("AV-SP-02", "SBX-AV-MAIN.htm")) {
  ShowAdapters("adapters", option, numChoices, true);
  if (numChoices == 0) document.getElementById("message").textContent = "No host adapter is known to the controller.";
}
document.getElementById("next").onclick = function () {
  var names = NameFields("adapters", focusTag);
  if (names === null) {
    document.getElementById("message").textContent = "A connection name holds a character that cannot be sent.";
    return false;
  }
  PostStep("AV-SP-02", "AV-SP-02A.htm", AccessFields("adapters", focusTag).concat(names));
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-SP-02", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
