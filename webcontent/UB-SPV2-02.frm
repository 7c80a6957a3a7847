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
AllDrivesAccessStep("UB-SPV2-02", "UB-SPV2-02A.htm", "UB-00.htm");
</script>
</body></html>
