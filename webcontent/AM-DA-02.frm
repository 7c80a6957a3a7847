<html><head><title>Array deletion</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="forms.js"></script><script src="express.js"></script><script src="arrays.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=ARRAY_DATA_LOSS_CHOICES>
</script></head><body>
<h1>Data loss</h1>
<p id="lossText"></p><div id="dataLoss"></div>
<p id="partitionText"></p><div id="partition"></div>
<p id="swvrText"></p><div id="swvr"></div>
<p><a id="delete" href="#">Delete</a> <a id="cancel" href="#">Cancel</a></p>
<p id="message"></p>
<script>
document.getElementById("lossText").textContent = numDataLossArrays > 0
    ? "Deleting loses the data of the logical drives of these arrays:" : "No logical drive of the array holds data.";
ShowArrays("dataLoss", dataLossArray, numDataLossArrays);
if (numPartitionArrays > 0) document.getElementById("partitionText").textContent = "These arrays hold a logical drive with a valid partition:";
ShowArrays("partition", partitionArray, numPartitionArrays);
if (numSWVRArrays > 0) document.getElementById("swvrText").textContent = "These arrays hold software RAID sectors:";
ShowArrays("swvr", SWVRArray, numSWVRArrays);
document.getElementById("delete").onclick = function () { PostStep("AM-DA-02", "AM-DA-03.htm", { "DELETE_ARRAY": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("AM-DA-02", "UB-00.htm", {}); return false; };
</script>
</body></html>
