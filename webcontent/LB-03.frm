<html><head><title>Save the configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=IS_SAVE_POSSIBLE>
</script></head><body>
<h1>Save the configuration</h1>
<form id="choices" onsubmit="return false;"></form>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ShowChoices("choices", option, numChoices);
document.getElementById("next").onclick = function () { PostSave("LB-03", "LB-04.htm", "choices"); return false; };
WireExpressBackCancel("LB-03", null);
</script>
</body></html>
