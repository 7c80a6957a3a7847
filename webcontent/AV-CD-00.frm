<html><head><title>Create logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create logical drive</h1>
<p>A new logical drive is made in the free space of the selected array; all its settings are chosen on the next page.</p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("next").onclick = function () {
  PostStep("AV-CD-00", "AV-CD-00A.htm", [["BEGIN_TRANSACTION", "DEFAULT"], ["CREATE_LDRIVE", "DEFAULT"]]);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-CD-00", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
