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
DriveAccessStep("UB-SP-03", "UB-SP-04.htm", "UB-SP-03A.htm", "UB-00.htm");
</script>
</body></html>
