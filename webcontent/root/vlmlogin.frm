<html><head><title>Login</title>
<meta http-equiv="Pragma" content="no-cache"><meta http-equiv="Expires" content="0">
<style>body { font-family: sans-serif; font-size: 10pt; margin: 1em; } label { display: inline-block; width: 10em; }</style>
</head><body>
<h1 id="heading">Log in</h1>
<form id="login" method="post" action="/Proxy/SSLLogin">
<p><label for="user">User name</label><input id="user" name="user" autocomplete="username"></p>
<p><label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password"></p>
<input type="hidden" name="redirecturl" value="<!.StringRedirectUrl>">
<input type="hidden" name="redirectquerystring" value="<!.StringRedirectQueryString>">
<p><input id="submit" type="submit" value="Log in"></p>
</form>
<form id="change" method="post" action="/Proxy/SSLPwdChange" style="display: none">
<p><label for="account">Account</label><select id="account" name="user">
<option value="administrator">administrator</option><option value="operator">operator</option><option value="user">user</option>
</select></p>
<p><label for="newpassword">New password</label><input id="newpassword" name="password" type="password" autocomplete="new-password"></p>
<p><label for="confpassword">Confirm password</label><input id="confpassword" name="confpassword" type="password" autocomplete="new-password"></p>
<p><input id="changesubmit" type="submit" value="Change password"></p>
</form>
<p><a id="home" href="/">Home</a></p>
<script>
if (/(^|[?&])ChangePassword=yes(&|$)/i.test(location.search)) {
  document.title = "Change password";
  document.getElementById("heading").textContent = "Change password";
  document.getElementById("login").style.display = "none";
  document.getElementById("change").style.display = "";
  document.getElementById("newpassword").focus();
} else {
  document.getElementById("user").focus();
}
</script>
</body></html>
