<html><head><title>CriticalError</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=FOCUS>
<!.Request=TAG>
<!.Request=ERROR_INFO>
// A GET for which no error page was made has no error to show.
if (typeof option == "undefined") { var option = { name: "" }; var sourcePage = ""; var canOverride = false; }
</script></head><body><p id="message"></p>
<p><a id="back" href="#">Back</a> <a id="override" href="#" style="display: none">Override</a></p>
<script>
document.getElementById("message").innerHTML = Render(option.name);
var back = ErrorPageBack("CriticalError");
document.getElementById("back").textContent = back.text;
document.getElementById("back").setAttribute("data-link", sourcePage);
document.getElementById("back").onclick = function () { back.go(); return false; };
if (canOverride) {
  var override = document.getElementById("override");
  override.style.display = "";
  override.onclick = function () { PostStep("CriticalError", sourcePage, { IMAGE_OVERRIDE: "DEFAULT" }); return false; };
}
</script>
</body></html>
