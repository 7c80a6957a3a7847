<html><head><title>Delete logical drive: warning</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-ldrive.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=LDRIVE_DATA_LOSS_CHOICES>
</script></head><body>
<h1>Delete logical drive</h1>
<p>Deleting the logical drive loses its data. The controller's configured logical drives:</p>
<div id="dataLoss"></div>
<p>Logical drives that hold a partition table:</p>
<div id="partition"></div>
<p>Logical drives that hold software RAID sectors:</p>
<div id="swvr"></div>
<p><label><input type="checkbox" id="confirm"> I understand that the data of the logical drive is lost.</label></p>
<p id="message"></p>
<p><a id="delete" href="#">Delete</a> <a id="back" href="#">Back</a></p>
<script>
ShowItems("dataLoss", dataLossDrive, numDataLossDrives, "None.");
ShowItems("partition", partitionDrive, numPartitionDrives, "None.");
ShowItems("swvr", SWVRDrive, numSWVRDrives, "None.");
document.getElementById("delete").onclick = function () {
  if (!document.getElementById("confirm").checked) { Say("Confirm that the data may be lost first."); return false; }
  PostStep("UB-DD-02", "UB-DD-03.htm", { "DELETE_LDRIVE": "DEFAULT" });
  return false;
};
document.getElementById("back").onclick = function () { PostStep("UB-DD-02", "UB-DD-01.htm", {}); return false; };
</script>
</body></html>
