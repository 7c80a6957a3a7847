<html><head><title>Messages</title><script src="texts.js"></script><script src="page.js"></script><script id="data">
var option = new Array();
<!.Request=TAG>
<!.Request=FOCUS>
<!.Request=ERROR_INFO>
</script></head><body>
<div id="messages"></div>
<script>
ShowList("messages", option, numChoices, function (o) {
  return o.errorCode + " " + o.messageType + " " + Render(o.name);
});
</script>
</body></html>
