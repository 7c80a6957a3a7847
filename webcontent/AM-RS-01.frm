<html><head><title>Spare removal</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SPARE_DROP_ARRAY_CHOICES>
</script></head><body>
<h1>Choose the array</h1>
<form id="arrays" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Remove its spares</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowChoices("arrays", option, numChoices);
document.getElementById("next").onclick = function () { PostArray("AM-RS-01", "AM-RS-02.htm", "arrays", [["DROP_ALL_SPARES", "DEFAULT"]]); return false; };
WireBackCancel("AM-RS-01", "AM-RS-00.htm");
</script>
</body></html>
