<html><head><title>Migrate logical drive: choice</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=MIGRATE_LDRIVE_CHOICES>
</script></head><body>
<h1>Migrate logical drive</h1>
<p>Choose the logical drive.</p>
<div id="drives"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="back" href="#">Back</a></p>
<script>
ShowChoices("drives", option, numChoices);
if (numChoices == 0) Say("No logical drive of this controller can be migrated.");
document.getElementById("next").onclick = function () { PostChosenDrive("UB-MVD-01", "UB-MVD-02.htm", "drives"); return false; };
document.getElementById("back").onclick = function () { PostStep("UB-MVD-01", "UB-00.htm", {}); return false; };
</script>
</body></html>
