<html><head><title>Extend logical drive: choice</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=EXTEND_LDRIVE_CHOICES>
</script></head><body>
<h1>Extend logical drive</h1>
<p>Choose the logical drive.</p>
<div id="drives"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="back" href="#">Back</a></p>
<script>
ShowChoices("drives", option, numChoices);
if (numChoices == 0) Say("No logical drive of this controller can be extended.");
document.getElementById("next").onclick = function () { PostChosenDrive("UB-XD-01", "UB-XD-02.htm", "drives"); return false; };
document.getElementById("back").onclick = function () { PostStep("UB-XD-01", "UB-00.htm", {}); return false; };
</script>
</body></html>
