<html><head><title>Sorbix</title>
<script id="data">
<!.SecurityAttributes>
<!.ApplicationVersion>
<!.IsOnDovetrack>
<!.Request=TAG>
</script></head>
<body><p id="version"></p>
<script>
document.getElementById("version").textContent = "version " + applicationVersion +
    (isLocalOnly ? " local" : " remote") + (isOnDovetrack ? " marker" : "");
</script>
</body></html>
