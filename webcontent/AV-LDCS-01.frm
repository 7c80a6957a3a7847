<html><head><title>Array accelerator of each logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script id="data">
var option = new Array();
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_CACHE_CHOICES>
</script></head><body>
<h1>Array accelerator of each logical drive</h1>
<p>Which logical drives use the array accelerator?</p>
<form id="drives" onsubmit="return false;"></form>
<p><a id="apply" href="#">Apply</a> <a id="cancel" href="#">Cancel</a></p>
<script>
if (!PassOnIfRedirected("AV-LDCS-01", "SBX-AV-MAIN.htm")) {
  ShowCheckboxes("drives", option, numChoices);
  document.getElementById("apply").onclick = function () {
    PostStep("AV-LDCS-01", "SBX-AV-MAIN.htm", AddDropFields("drives", command, offcommand));
    return false;
  };
  document.getElementById("cancel").onclick = function () { PostStep("AV-LDCS-01", "SBX-AV-MAIN.htm", {}); return false; };
}
</script>
</body></html>
