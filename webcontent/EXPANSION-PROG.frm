<html><head><title>Progress</title><script src="page.js"></script><script>
// The titles carry no placeholders: a page text is its tag alone.
function LoadString(tag) { return "[" + tag + "]"; }
</script><script id="data">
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
