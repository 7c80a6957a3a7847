<html><head><title>MoreInfo</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script>
// A row text with its parameters put in for the "<0name>" to "<4name>" placeholders.
function Fill(named) {
  if (!named) return "";
  return String(named.text).replace(/<([0-4])[^>]*>/g, function (whole, i) {
    return i < named.parmLength ? named.parm[i] : whole;
  });
}
</script><script id="data">
var option = new Array();
<!.Request=TAG>
<!.Request=FOCUS>
<!.Request=MORE_INFO>
</script></head><body>
<h1 id="title"></h1><div id="rows"></div>
<script>
if (typeof windowTitle !== "undefined") document.title = windowTitle;
if (typeof pageTitle !== "undefined") document.getElementById("title").innerHTML = pageTitle;
if (typeof numChoices !== "undefined")
  ShowList("rows", option, numChoices, function (o) { return Fill(o.first) + " = " + Fill(o.second); });
</script>
</body></html>
