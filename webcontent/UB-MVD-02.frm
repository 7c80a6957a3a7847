<html><head><title>Migrate logical drive: RAID level</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=RAID_CHOICES>
</script></head><body>
<h1>Migrate logical drive</h1>
<p>Choose the RAID level.</p>
<div id="levels"></div>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="back" href="#">Back</a></p>
<script>
ShowChoices("levels", option, numChoices);
if (numChoices == 0) Say("The logical drive cannot migrate.");
document.getElementById("next").onclick = function () { PostChange("UB-MVD-02", "UB-MVD-03.htm", "levels", "RAID", option, numChoices); return false; };
document.getElementById("back").onclick = function () { PostStep("UB-MVD-02", "UB-MVD-01.htm", {}); return false; };
</script>
</body></html>
