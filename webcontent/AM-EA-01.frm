<html><head><title>Array to expand</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=EXPAND_ARRAY_CHOICES>
</script></head><body>
<h1>Choose the array to expand</h1>
<form id="arrays" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowChoices("arrays", option, numChoices);
document.getElementById("next").onclick = function () { PostArray("AM-EA-01", "AM-EA-02.htm", "arrays", [["BEGIN_TRANSACTION", "DEFAULT"]]); return false; };
WireBackCancel("AM-EA-01", "AM-EA-00.htm");
</script>
</body></html>
