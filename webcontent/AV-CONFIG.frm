<html><head><title>Configuration tree</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="av.js"></script><script id="data">
var logicalOption = new Array();
var physicalOption = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=CONFIG_LOGICAL_VIEW>
var logicalSave = isSavePossible, logicalEmpty = hasEmptyArrays;
<!.Request=CONFIG_PHYSICAL_VIEW>
</script></head><body>
<h2>Logical view</h2><div id="logical" class="tree"></div>
<h2>Physical view</h2><div id="physical" class="tree"></div>
<p id="state"></p>
<script>
ShowSelectableTree("logical", logicalOption, numLogicalChoices);
ShowSelectableTree("physical", physicalOption, numPhysicalChoices);
document.getElementById("state").textContent = (isSavePossible ? "Changes to save." : "Nothing to save.") +
    (hasEmptyArrays ? " An array holds no logical drive." : "");
</script>
</body></html>
