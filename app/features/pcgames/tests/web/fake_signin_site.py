"""The stores' sign-in pages as the web sign-in meets them, on 127.0.0.1 (python3 http.server).

Two servers: the store's site and a decoy on another port. Prints "<site port> <decoy port>"
once both listen, then serves until killed. Each sign-in page moves on by itself, as the real
ones do once the user has typed into them:
  /auth?...           GOG: opens the decoy in a pop-up, which goes on to the success page;
                      with "direct" in the query, goes straight on (the benchmark's two pages);
                      with "form", a form that waits for the user: the account and password
                      fields, a help link and a "Sign in" link whose code is what was typed
                      ("<account>-<password>")
  /down               a page whose server answers 502
  /on_login_success   GOG's success page
  /epiclogin          Epic: a redirect to /id/login, which goes to /id/api/redirect
  /id/api/redirect    Epic's JSON with "authorizationCode"
  /epicloop           Epic by the loopback: to http://localhost:<closed>/launcher/authorized
  /ap/signin          Amazon: through the decoy to /ap/maplanding?openid.oa2.authorization_code=
  /plain              a page that goes nowhere (the benchmark's floor ends on it)
  /users/<id>         GOG's account name of a user ({"username": "Gog Player"})
The decoy (any path, "/on_login_success" here) carries "code" and "openid.oa2.authorization_code" and goes on to ?next=.
"""

import http.server
import socket
import sys
import threading
import urllib.parse


FORM = """<h1>GOG sign-in</h1>
<form onsubmit="return false" style="width:400px">
  <p><input id="user" type="email" placeholder="Email" style="width:380px;font-size:20px"></p>
  <p><input id="pass" type="password" placeholder="Password" style="width:380px;font-size:20px"></p>
</form>
<p><a id="help" href="#help">Forgot your password?</a></p>
<p><a id="go" href="#">Sign in</a></p>"""


def page(body, script=""):
    return ("<!doctype html><html><body>%s<script>%s</script></body></html>" % (body, script)).encode()


class Site(http.server.BaseHTTPRequestHandler):
    decoy = 0
    closed = 0

    def log_message(self, *args):
        pass

    def handle(self):
        # A view that goes while its page loads (the screen closed) hangs up mid-answer.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send(self, body, kind="text/html", status=200, location=None):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if location:
            self.send_header("Location", location)
        self.end_headers()
        self.wfile.write(body)

    def here(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def decoy_to(self, next_url):
        return "http://127.0.0.1:%d/on_login_success?code=decoy&openid.oa2.authorization_code=decoy&next=%s" % (
            Site.decoy, urllib.parse.quote(next_url, safe=""))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path == "/auth":
            success = query.get("redirect_uri", [""])[0]
            target = success + ("&" if "?" in success else "?") + "code=gog-code"
            if "direct" in query:
                self.send(page("<h1>GOG sign-in</h1>", "location.replace(%r)" % target))
                return
            if "form" in query:
                done = success + ("&" if "?" in success else "?") + "code="
                self.send(page(FORM, "document.getElementById('go').onclick = function (e) {"
                               " e.preventDefault(); location = %r + encodeURIComponent("
                               "document.getElementById('user').value + '-' +"
                               " document.getElementById('pass').value) }" % done))
                return
            self.send(page("<h1>GOG sign-in</h1>",
                           "setTimeout(function(){window.open(%r)},150)" % self.decoy_to(target)))
        elif path == "/on_login_success":
            self.send(page("<h1>Signed in</h1>"))
        elif path == "/epiclogin":
            self.send(b"", status=302, location="/id/login?redirectUrl=" +
                      urllib.parse.quote(self.here() + "/id/api/redirect?clientId=c", safe=""))
        elif path == "/id/login":
            self.send(page("<h1>Epic sign-in</h1>",
                           "setTimeout(function(){location=%r},150)" % query.get("redirectUrl", [""])[0]))
        elif path == "/id/api/redirect":
            self.send(b'{"redirectUrl":"https://localhost/launcher/authorized","authorizationCode":"epic-code","sid":null}',
                      kind="application/json")
        elif path == "/epicloop":
            self.send(page("<h1>Epic sign-in</h1>",
                           "setTimeout(function(){location='http://localhost:%d/launcher/authorized?code=loop-code'},150)"
                           % Site.closed))
        elif path == "/ap/signin":
            target = self.here() + "/ap/maplanding?openid.oa2.authorization_code=amazon-code"
            self.send(page("<h1>Amazon sign-in</h1>",
                           "setTimeout(function(){location=%r},150)" % self.decoy_to(target)))
        elif path == "/ap/maplanding":
            self.send(page("<h1>Amazon</h1>"))
        elif path.startswith("/users/"):
            self.send(b'{"username":"Gog Player"}', kind="application/json")
        elif path == "/down":
            self.send(b"", status=502)
        elif path == "/plain":
            self.send(page("<h1>Plain</h1>"))
        else:
            self.send(page("<h1>Not here</h1>"), status=404)


class Decoy(Site):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        next_url = urllib.parse.parse_qs(url.query).get("next", [""])[0]
        self.send(page("<h1>Somewhere else</h1>",
                       "setTimeout(function(){location=%r},300)" % next_url if next_url else ""))


def main():
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    Site.closed = closed.getsockname()[1]  # bound, never listening: the loopback's load fails
    decoy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Decoy)
    Site.decoy = decoy.server_address[1]
    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=decoy.serve_forever, daemon=True).start()
    print("%d %d" % (site.server_address[1], Site.decoy), flush=True)
    site.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
