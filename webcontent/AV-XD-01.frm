<html><head><title>Extend logical drive size</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_SIZE_CHOICES>
</script></head><body>
<h1>Extend logical drive</h1>
<p id="range"></p>
<p id="warning"></p>
<p><label>New size (MB): <input type="text" id="size"></label></p>
<p id="message"></p>
<p><a id="next" href="#">Extend</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ShowExtension();
document.getElementById("next").onclick = function () {
  PostExtension("AV-XD-01", "SBX-AV-MAIN.htm", document.getElementById("size").value);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("AV-XD-01", "SBX-AV-MAIN.htm", {}); return false; };
</script>
</body></html>
