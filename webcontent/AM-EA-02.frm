<html><head><title>Expansion drives</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=PDRIVE_ADD_CHOICES>
</script></head><body>
<h1>Drives to add</h1>
<p id="even"></p>
<form id="drives" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ExpandDrivesStep("AM-EA-02", "AM-EA-02A.htm", "UB-00.htm");
</script>
</body></html>
