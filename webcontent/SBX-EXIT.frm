<html><head><title>Session ended</title><link rel="stylesheet" href="style.css"></head><body>
<h1>Session ended</h1>
<p>The controllers of this session are let go. <a id="logout" href="/vlmlogout.htm" target="_top">Log out</a></p>
<script>
// Ending the session from the frame goes on to the server's logout.
if (top === self) location.replace("/vlmlogout.htm");
</script>
</body></html>
