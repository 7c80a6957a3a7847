<html><head><title>Sorbix login</title><link rel="stylesheet" href="/SBX-QN/style.css"></head>
<body><p id="login">Please log in to configure the array controllers.</p>
<p><a id="loginform" href="/vlmlogin.htm?RedirectUrl=/SBX-QN/SBX.HTM" target="_top">Log in</a>
<a id="home" href="/" target="_top">Home</a></p>
<span id="group" style="display: none"><!.StringUserAccountGroup></span>
<script>
// A group that has logged in but may not configure is told so.
var group = document.getElementById("group").textContent;
if (group != "" && group != "anonymous" && group != "login in progress...")
  document.getElementById("login").textContent = "The group " + group +
      " may not configure the array controllers. Log in as an administrator to configure them.";
</script>
</body></html>
