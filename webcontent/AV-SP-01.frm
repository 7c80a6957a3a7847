<html><head><title>Presentation state</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="ub-sp.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SSP_STATE>
</script></head><body>
<h1>Presentation state</h1>
<div id="choices"></div>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
StateStep("AV-SP-01", "AV-SP-02.htm", "AV-SP-02.htm", "SBX-AV-MAIN.htm");
</script>
</body></html>
