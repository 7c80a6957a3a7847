<html><head><title>Arrays</title><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body><p id="focus"></p>
<script>if (typeof focusTag != "undefined") document.getElementById("focus").textContent = focusTag;</script>
</body></html>
