<html><head><title>Data</title><script id="data">
<!.Request=TAG>
</script></head><body><p id="data"></p>
<script>
document.getElementById("data").textContent = "server " + serverOS + " controller " + CONTROLLER +
    " unknown " + UNKNOWN + " info " + INFO_MSG;
</script>
</body></html>
