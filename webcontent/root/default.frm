<html><head><title>Device home</title>
<meta http-equiv="Pragma" content="no-cache"><meta http-equiv="Expires" content="0">
<style>body { font-family: sans-serif; font-size: 10pt; margin: 1em; } li { padding: 0.2em 0; }</style>
</head><body>
<h1>Device home</h1>
<p id="who">Group: <span id="group"><!.StringUserAccountGroup></span></p>
<ul>
<li><a id="application" href="/SBX-QN/SBX.HTM">Configure the array controllers</a></li>
<li><a id="login" href="/vlmlogin.htm">Log in</a></li>
<li><a id="password" href="/vlmlogin.htm?ChangePassword=yes">Change password</a></li>
<li><a id="logout" href="/vlmlogout.htm">Log out</a></li>
</ul>
<script>
// A logged-in user is offered the logout and the password change, anyone else the login.
var group = document.getElementById("group").textContent.trim().toLowerCase();
var known = group != "" && group != "anonymous" && group.indexOf("login in progress") != 0;
document.getElementById("login").parentNode.hidden = known;
document.getElementById("password").parentNode.hidden = !known;
document.getElementById("logout").parentNode.hidden = !known;
</script>
</body></html>
