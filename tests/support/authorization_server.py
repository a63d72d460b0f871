#!/usr/bin/env python3
"""The test suite's OAuth 2.0 authorization server, on 127.0.0.1 at a port the system chooses.

Serves its metadata (RFC 8414 and OpenID discovery), authorize (PKCE S256 checked, redirect to a
loopback address only), token (authorization_code, refresh_token, device_code grants), device
authorization and approval, introspect (RFC 7662) and revoke (RFC 7009). Prints its port on the
first line of standard output, then serves until killed. Every request is appended to the log
file as one JSON line: method, path, query and form fields, so tests can see what a client sent.
"""
import argparse
import base64
import hashlib
import json
import secrets
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--log", required=True)
parser.add_argument("--access-lifetime", type=int, default=3600)
parser.add_argument("--client-secret", default="", help="required of the client when set")
parser.add_argument("--without", action="append", default=[],
                    help="a metadata document not to serve: rfc8414 or openid")
parser.add_argument("--no-browser", action="store_true",
                    help="publish no authorization endpoint: the device flow only")
options = parser.parse_args()

lock = threading.Lock()
codes = {}          # code -> dict(client_id, redirect_uri, challenge, user)
refresh_tokens = {}  # token -> dict(user, client_id, active)
access_tokens = {}   # token -> dict(user, expires, active)
devices = {}         # device_code -> dict(user_code, client_id, approved)
approve_next_device = False  # the user approves the next device code as soon as it is shown


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def new_tokens(user, client_id, with_refresh=True):
    access = "at-" + secrets.token_urlsafe(16)
    access_tokens[access] = {"user": user, "expires": time.time() + options.access_lifetime,
                             "active": True}
    answer = {"access_token": access, "token_type": "Bearer",
              "expires_in": options.access_lifetime}
    if with_refresh:
        refresh = "rt-" + secrets.token_urlsafe(16)
        refresh_tokens[refresh] = {"user": user, "client_id": client_id, "active": True}
        answer["refresh_token"] = refresh
    return answer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def issuer(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def record(self, form):
        url = urllib.parse.urlsplit(self.path)
        entry = {"method": self.command, "path": url.path,
                 "query": dict(urllib.parse.parse_qsl(url.query)), "form": form,
                 "authorization": self.headers.get("Authorization", "")}
        with lock, open(options.log, "a") as log:
            log.write(json.dumps(entry) + "\n")
        return url

    def reply(self, status, body=None, headers=()):
        data = b"" if body is None else json.dumps(body).encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def error(self, status, code, description=""):
        self.reply(status, {"error": code, "error_description": description})

    def metadata(self):
        base = self.issuer()
        document = {"issuer": base, "token_endpoint": base + "/token",
                    "device_authorization_endpoint": base + "/device_authorization",
                    "introspection_endpoint": base + "/introspect",
                    "revocation_endpoint": base + "/revoke",
                    "code_challenge_methods_supported": ["S256"],
                    "grant_types_supported": ["authorization_code", "refresh_token",
                                              "urn:ietf:params:oauth:grant-type:device_code"]}
        if not options.no_browser:
            document["authorization_endpoint"] = base + "/authorize"
        return document

    def do_GET(self):
        url = self.record({})
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/.well-known/oauth-authorization-server" and "rfc8414" not in options.without:
            return self.reply(200, self.metadata())
        if url.path == "/.well-known/openid-configuration" and "openid" not in options.without:
            return self.reply(200, self.metadata())
        if url.path == "/authorize" and not options.no_browser:
            return self.authorize(query)
        if url.path == "/device/approve-next":
            global approve_next_device
            with lock:
                approve_next_device = True
            return self.reply(200, {})
        if url.path == "/device":
            with lock:
                for device in devices.values():
                    if device["user_code"] == query.get("user_code"):
                        device["approved"] = True
            return self.reply(200, {"approved": query.get("user_code", "")})
        self.reply(404, {"error": "not_found"})

    def authorize(self, query):
        redirect = query.get("redirect_uri", "")
        if not redirect.startswith("http://127.0.0.1:"):
            return self.error(400, "invalid_request", "redirect_uri must be on loopback")
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or not query.get("code_challenge") or not query.get("state"):
            return self.error(400, "invalid_request", "code, S256 challenge and state required")
        user = query.get("login_hint", "")
        fields = {"state": query["state"]}
        if user == "refuses@velkin.test":
            fields["error"] = "access_denied"
            fields["error_description"] = "The user said no"
        else:
            code = "code-" + secrets.token_urlsafe(12)
            with lock:
                codes[code] = {"client_id": query.get("client_id"), "redirect_uri": redirect,
                               "challenge": query["code_challenge"], "user": user}
            fields["code"] = code
        self.reply(302, None, [("Location", redirect + "?" + urllib.parse.urlencode(fields))])

    def read_form(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode()
        return dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))

    def client_refused(self, form):
        return options.client_secret and form.get("client_secret") != options.client_secret

    def do_POST(self):
        form = self.read_form()
        url = self.record(form)
        handlers = {"/token": self.token, "/device_authorization": self.device_authorization,
                    "/introspect": self.introspect, "/revoke": self.revoke}
        if url.path not in handlers:
            return self.reply(404, {"error": "not_found"})
        with lock:
            handlers[url.path](form)

    def token(self, form):
        if self.client_refused(form):
            return self.error(401, "invalid_client", "client authentication failed")
        grant = form.get("grant_type")
        if grant == "authorization_code":
            entry = codes.pop(form.get("code", ""), None)
            if entry is None:
                return self.error(400, "invalid_grant", "unknown or used code")
            if entry["redirect_uri"] != form.get("redirect_uri") \
                    or entry["client_id"] != form.get("client_id"):
                return self.error(400, "invalid_grant", "redirect_uri or client_id differ")
            if challenge_of(form.get("code_verifier", "")) != entry["challenge"]:
                return self.error(400, "invalid_grant", "PKCE verification failed")
            return self.reply(200, new_tokens(entry["user"], entry["client_id"]))
        if grant == "refresh_token":
            entry = refresh_tokens.get(form.get("refresh_token", ""))
            if entry is None or not entry["active"]:
                return self.error(400, "invalid_grant", "refresh token revoked")
            return self.reply(200, new_tokens(entry["user"], entry["client_id"], False))
        if grant == "urn:ietf:params:oauth:grant-type:device_code":
            device = devices.get(form.get("device_code", ""))
            if device is None:
                return self.error(400, "expired_token", "unknown device code")
            if not device["approved"]:
                return self.error(400, "authorization_pending")
            del devices[form["device_code"]]
            return self.reply(200, new_tokens(device["user"], device["client_id"]))
        self.error(400, "unsupported_grant_type")

    def device_authorization(self, form):
        global approve_next_device
        device_code = "dc-" + secrets.token_urlsafe(16)
        user_code = "WDJB-MJHT"
        devices[device_code] = {"user_code": user_code, "client_id": form.get("client_id"),
                                "approved": approve_next_device, "user": "device@velkin.test"}
        approve_next_device = False
        base = self.issuer()
        self.reply(200, {"device_code": device_code, "user_code": user_code,
                         "verification_uri": base + "/device",
                         "verification_uri_complete": base + "/device?user_code=" + user_code,
                         "expires_in": 60, "interval": 1})

    def introspect(self, form):
        entry = access_tokens.get(form.get("token", ""))
        if entry is None or not entry["active"] or entry["expires"] < time.time():
            return self.reply(200, {"active": False})
        self.reply(200, {"active": True, "username": entry["user"], "token_type": "Bearer",
                         "exp": int(entry["expires"])})

    def revoke(self, form):
        token = form.get("token", "")
        for table in (refresh_tokens, access_tokens):
            if token in table:
                table[token]["active"] = False
        self.reply(200, {})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
