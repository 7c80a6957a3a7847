<html><head><title>Configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
var logicalOption = new Array();
var physicalOption = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CONFIG_LOGICAL_VIEW>
var logicalSave = isSavePossible, logicalEmpty = hasEmptyArrays;
<!.Request=CONFIG_PHYSICAL_VIEW>
</script></head><body>
<h1>Configuration</h1>
<h2>Logical view</h2><div id="logical" class="tree"></div>
<h2>Physical view</h2><div id="physical" class="tree"></div>
<p id="state"></p>
<p><a id="next" href="#" hidden>Next</a> <a id="menu" href="#">Tasks</a></p>
<script>
ShowTree("logical", logicalOption, numLogicalChoices);
ShowTree("physical", physicalOption, numPhysicalChoices);
document.getElementById("state").textContent = (isSavePossible ? "Changes to save." : "Nothing to save.") +
    (hasEmptyArrays ? " An array holds no logical drive." : "");
document.getElementById("menu").onclick = function () { PostStep("LB-CONFIG", "NU-01.htm", {}); return false; };
// Shown from a step: "Next" goes on to the step after it.
var next = null;
try { next = sessionStorage.getItem("configNext"); sessionStorage.removeItem("configNext"); } catch (e) {}
if (next) {
  document.getElementById("next").hidden = false;
  document.getElementById("next").onclick = function () { PostStep("LB-CONFIG", next, {}); return false; };
}
</script>
</body></html>
