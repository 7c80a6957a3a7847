<html><head><title>Switch settings</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="sw.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=SWITCH_CONFIGURATION>
</script></head><body>
<h1>Switch settings</h1>
<table id="settings"></table>
<table>
<tr><td>IP address</td><td id="ip"></td></tr>
<tr><td>Gateway</td><td id="gateway"></td></tr>
<tr><td>Subnet mask</td><td id="mask"></td></tr>
<tr><td>Read community string</td><td><input type="password" id="read" autocomplete="off"></td></tr>
<tr><td>Write community string</td><td><input type="password" id="write" autocomplete="off"></td></tr>
</table>
<p class="description">Leave a community string empty to keep the stored one.</p>
<p id="message"></p>
<p><a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
ShowSwitchSettings("settings");
AddressFields("ip", ip_address);
AddressFields("gateway", ip_gateway_address);
AddressFields("mask", ip_subnet_mask);
document.getElementById("read").maxLength = maxCommunityString;
document.getElementById("write").maxLength = maxCommunityString;
document.getElementById("next").onclick = function () {
  var fields = SwitchFields();
  if (typeof fields == "string") {
    document.getElementById("message").textContent = fields;
    return false;
  }
  PostStep("SW-02", "SW-SAVING.htm", fields);
  return false;
};
document.getElementById("cancel").onclick = function () { PostStep("SW-02", "NU-01.htm", {}); return false; };
</script>
</body></html>
