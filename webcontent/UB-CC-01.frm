<html><head><title>Clear configuration</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=HAS_DATA_LOSS>
</script></head><body>
<h1>Clear configuration</h1>
<p id="dataLoss"></p><p id="partition"></p><p id="swvr"></p>
<p><a id="clear" href="#">Clear</a> <a id="cancel" href="#">Cancel</a></p>
<script>
document.getElementById("dataLoss").textContent =
    hasDataLoss ? "Clearing loses the data of the logical drives." : "No logical drive holds data.";
document.getElementById("partition").textContent =
    hasPartition ? "A logical drive holds a valid partition." : "No valid partition is found.";
document.getElementById("swvr").textContent =
    hasSWVRSectors ? "The drives hold software RAID sectors." : "No software RAID sectors are found.";
document.getElementById("clear").onclick = function () { PostStep("UB-CC-01", "UB-CC-02.htm", { "CLEAR": "DEFAULT" }); return false; };
document.getElementById("cancel").onclick = function () { PostStep("UB-CC-01", "UB-00.htm", {}); return false; };
</script>
</body></html>
