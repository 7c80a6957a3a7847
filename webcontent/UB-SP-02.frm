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
StateStep("UB-SP-02", "UB-SP-03.htm", "UB-SP-03.htm", "UB-00.htm");
</script>
</body></html>
