<html><head><title>OperationFailureError</title><script src="page.js"></script><script id="data">
<!.Request=TAG>
<!.Request=ERROR_INFO>
</script></head><body><p id="message"></p>
<script>
document.getElementById("message").textContent = Render(option.name) + " back to " + sourcePage +
    (canOverride ? " may override" : "");
</script>
</body></html>
