<html><head><title>Array to delete</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=DELETE_ARRAY_CHOICES>
</script></head><body>
<h1>Choose the array to delete</h1>
<form id="arrays" onsubmit="return false;"></form>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
ShowChoices("arrays", option, numChoices);
document.getElementById("next").onclick = function () { PostArray("AM-DA-01", "AM-DA-02.htm", "arrays"); return false; };
WireBackCancel("AM-DA-01", "AM-DA-00.htm");
</script>
</body></html>
