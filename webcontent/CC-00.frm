<html><head><title>Controllers</title><script src="page.js"></script><script id="data">
var error = new Array(); var option = new Array();
<!.Request=DISCOVERY_CONTROLLER_CHOICES>
</script></head><body>
<div id="errors"></div><div id="controllers"></div>
<script>
ShowList("errors", error, numErrors, function (e) { return Render(e.name); });
ShowList("controllers", option, numChoices, function (o) { return o.focusTag + " " + Render(o.name); });
</script>
</body></html>
