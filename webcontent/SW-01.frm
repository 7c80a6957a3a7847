<html><head><title>Choose a switch</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CONFIGURABLE_SWITCH_CHOICES>
</script></head><body>
<h1>Choose a switch</h1>
<div id="choices"></div>
<p id="none"></p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ShowChoices("choices", option, numChoices);
if (numChoices == 0) document.getElementById("none").textContent = "The controller carries no switch that can be configured.";
document.getElementById("next").onclick = function () {
  var key = Chosen("choices");
  if (key !== "") PostStep("SW-01", "SW-00.htm", { NEW_FOCUS: key });
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("SW-01", "NU-01.htm", {}); return false; };
</script>
</body></html>
