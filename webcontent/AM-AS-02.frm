<html><head><title>Spare drives</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SPARE_ADD_CHOICES>
</script></head><body>
<h1>Spares of the array</h1>
<form id="spares" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a></p>
<p id="message"></p>
<script>
ShowCheckboxes("spares", option, numChoices);
document.getElementById("next").onclick = function () { PostAddDrop("AM-AS-02", "AM-AS-03.htm", "spares"); return false; };
</script>
</body></html>
