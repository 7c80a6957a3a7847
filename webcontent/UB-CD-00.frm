<html><head><title>Create logical drive</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script src="express.js"></script><script src="forms.js"></script><script src="ub-wizard.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
</script></head><body>
<h1>Create logical drive</h1>
<p>Adds a logical drive to the free space of an array, one question a step. Nothing is written to the controller until the last step saves it.</p>
<p class="error" id="error"></p>
<p><a id="back" href="#">Back</a> <a id="next" href="#">Next</a> <a id="cancel" href="#">Cancel</a></p>
<script>
EntryStep("UB-CD");
</script>
</body></html>
