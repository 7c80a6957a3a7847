<html><head><title>Extend logical drive: size</title><link rel="stylesheet" href="style.css">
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
<p><a id="next" href="#">Next</a> <a id="back" href="#">Back</a></p>
<script>
ShowExtension();
document.getElementById("next").onclick = function () {
  PostExtension("UB-XD-02", "UB-XD-03.htm", document.getElementById("size").value);
  return false;
};
document.getElementById("back").onclick = function () { PostStep("UB-XD-02", "UB-XD-01.htm", {}); return false; };
</script>
</body></html>
