<html><head><title>Create array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create array</h1>
<p>A new array is made of unassigned physical drives of the selected controller; they are chosen on the next page.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () {
  PostStep("AV-CA-00", "AV-CA-00A.htm", [["BEGIN_TRANSACTION", "DEFAULT"], ["CREATE_ARRAY", "DEFAULT"]]);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-CA-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
