#!/usr/bin/env python3
"""A small OAuth2 authorization server for the tests, on 127.0.0.1 only.

Endpoints:
  GET  /authorize    checks the client and the PKCE challenge, then redirects at once to the
                     loopback redirect with a code (no login page: the test is the user)
  POST /token        authorization_code (checks the PKCE verifier) and refresh_token grants;
                     every grant gives a new refresh token and voids the one it replaced
  POST /introspect   for the mail server: {"active": true, "username": ...} while a token lives
  GET  /tokeninfo    the same, with the token in the query
  POST /revoke-user  test control: voids every token of the user in the form
Access tokens live for the seconds given with --lifetime. The port it listens on is printed
as the first line of standard output.
"""
import argparse
import base64
import hashlib
import json
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
CODES = {}    # code -> (user, challenge, redirect_uri)
ACCESS = {}   # access token -> (user, expiry)
REFRESH = {}  # refresh token -> user
ARGS = None


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


def issue(user):
    access = "at-" + secrets.token_urlsafe(24)
    refresh = "rt-" + secrets.token_urlsafe(24)
    ACCESS[access] = (user, time.time() + ARGS.lifetime)
    REFRESH[refresh] = user
    return {"access_token": access, "token_type": "Bearer", "expires_in": ARGS.lifetime,
            "refresh_token": refresh, "scope": ARGS.scope}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode()
        return {k: v[0] for k, v in urllib.parse.parse_qs(body).items()}

    def token_state(self, token):
        with LOCK:
            found = ACCESS.get(token)
        if not found or found[1] < time.time():
            return {"active": False}
        return {"active": True, "username": found[0]}

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        if url.path == "/authorize":
            redirect = query.get("redirect_uri", "")
            host = urllib.parse.urlsplit(redirect).hostname
            if (query.get("client_id") != ARGS.client_id or host != "127.0.0.1"
                    or query.get("code_challenge_method") != "S256"
                    or not query.get("code_challenge") or query.get("response_type") != "code"):
                return self.reply(400, {"error": "invalid_request"})
            code = secrets.token_urlsafe(16)
            with LOCK:
                CODES[code] = (ARGS.user, query["code_challenge"], redirect)
            target = redirect + "?" + urllib.parse.urlencode(
                {"code": code, "state": query.get("state", "")})
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/tokeninfo":
            state = self.token_state(query.get("access_token", ""))
            self.reply(200 if state["active"] else 401, state)
        else:
            self.reply(404, {"error": "not_found"})

    def do_POST(self):
        form = self.form()
        if self.path == "/token":
            self.token(form)
        elif self.path == "/introspect":
            self.reply(200, self.token_state(form.get("token", "")))
        elif self.path == "/revoke-user":
            with LOCK:
                for table in (REFRESH,):
                    for token in [t for t, u in table.items() if u == form.get("user")]:
                        del table[token]
                for token in [t for t, v in ACCESS.items() if v[0] == form.get("user")]:
                    del ACCESS[token]
            self.reply(200, {})
        else:
            self.reply(404, {"error": "not_found"})

    def token(self, form):
        if form.get("client_id") != ARGS.client_id:
            return self.reply(401, {"error": "invalid_client"})
        grant = form.get("grant_type")
        with LOCK:
            if grant == "authorization_code":
                found = CODES.pop(form.get("code", ""), None)
                if (not found or found[2] != form.get("redirect_uri")
                        or challenge_of(form.get("code_verifier", "")) != found[1]):
                    return self.reply(400, {"error": "invalid_grant",
                                            "error_description": "bad code or verifier"})
                return self.reply(200, issue(found[0]))
            if grant == "refresh_token":
                user = REFRESH.pop(form.get("refresh_token", ""), None)
                if user is None:
                    return self.reply(400, {"error": "invalid_grant",
                                            "error_description": "the refresh token was revoked"})
                return self.reply(200, issue(user))
        self.reply(400, {"error": "unsupported_grant_type"})


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--lifetime", type=int, default=3600)
    parser.add_argument("--scope", default="pop3")
    ARGS = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
