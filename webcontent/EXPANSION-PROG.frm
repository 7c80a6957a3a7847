<html><head><title>Progress</title><link rel="stylesheet" href="style.css">
<script src="texts.js"></script><script src="page.js"></script><script id="data">
<!.Request=TAG>
<!.Request=EXPANSION_INFO>
</script></head><body><h1 id="title"></h1><p id="progress"></p>
<script>
if (isFocusValid) {
  document.title = windowTitle;
  document.getElementById("title").innerHTML = pageTitle;
  document.getElementById("progress").textContent = (isExpanding ? "expanding " : "") +
      (isRebuilding ? "rebuilding " : "") + expansionPercentage + "% " + rebuildPercentage + "%";
} else {
  document.getElementById("progress").textContent = "no logical drive";
}
</script>
</body></html>
