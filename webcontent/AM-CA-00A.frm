<html><head><title>New array</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>New array</h1>
<p>The array is made in the image of the controller's configuration; its drives are chosen next.</p>
<p><a id="next" href="#">Make the array</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("next").onclick = function () { PostStep("AM-CA-00A", "AM-CA-00B.htm", { "BEGIN_TRANSACTION": "DEFAULT", "CREATE_ARRAY": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-CA-00A", "UB-00.htm", {}); return false; };
</script>
</body></html>
