<html><head><title>Choose a logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SSP_LDRIVE_CHOICES>
</script></head><body>
<h1>Choose a logical drive</h1>
<div id="choices"></div>
<p id="none"></p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ShowChoices("choices", option, numChoices);
if (numChoices == 0) document.getElementById("none").textContent = "No logical drive of the controller can be presented selectively.";
document.getElementById("next").onclick = function () {
  var key = Chosen("choices");
  if (key !== "") PostStep("UB-SP-01", "UB-SP-02.htm", { NEW_FOCUS: key });
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("UB-SP-01", "UB-00.htm", {}); return false; };
</script>
</body></html>
