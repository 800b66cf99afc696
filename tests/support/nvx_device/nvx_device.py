#!/usr/bin/env python3
"""A device's web API for tests: a plain configuration port and a TLS API port on one address.

    nvx_device.py --address A --fixture F.json --log L --cert C --key K

Both ports are ephemeral; once listening, the peer prints "READY <configuration port> <API port>" on stdout.
The fixture (JSON, read again for every request, so a test may change it between calls) says what the device
answers and how it misbehaves. The log gets one line per request: method, path, status, and the user name of
a login; never a password or a body. The peer ends when its parent ends.
"""
import argparse
import http.server
import json
import os
import secrets
import ssl
import sys
import threading
import time

ARGS = None
LOG_LOCK = threading.Lock()
SESSIONS = set()


def fixture():
    try:
        with open(ARGS.fixture, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def log(line):
    with LOG_LOCK:
        with open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    role = "api"

    def log_message(self, fmt, *args):  # the peer keeps its own log
        pass

    def answer(self, status, obj, note=""):
        fx = fixture()
        path = self.path.split("?")[0]
        fault = fx.get("faults", {}).get(path, {})
        delay = fault.get("delay", fx.get("delay", 0))
        if delay:
            time.sleep(delay)
        kind = fault.get("kind", "")
        if kind == "silent":
            log(f"{self.command} {path} silent{note}")
            time.sleep(fault.get("seconds", 30))
            self.close_connection = True
            return
        if kind == "status":
            status = fault.get("status", 500)
            obj = {"error": fault["error"]} if "error" in fault else {}
        body = json.dumps(obj).encode()
        if kind == "malformed":
            body = b'{"authType": "None", '
        elif kind == "oversized":
            body = b'{"pad": "' + b"x" * fault.get("bytes", 1 << 20) + b'"}'
        log(f"{self.command} {path} {status}{note}")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        if n <= 0 or n > 1 << 20:
            return {}
        try:
            return json.loads(self.rfile.read(n))
        except ValueError:
            return {}

    def session_ok(self):
        value = self.headers.get("Authorization", "")
        return value.startswith("Session ") and value[8:] in SESSIONS

    def driver_ok(self, fx):
        given = self.headers.get("X-Device-Information-Password")
        return given is not None and given == fx.get("devicePassword", "")

    def read_allowed(self, fx):
        if self.headers.get("X-Device-Information-Password") is not None:
            return self.driver_ok(fx)
        return self.session_ok()

    def do_GET(self):
        fx = fixture()
        path = self.path.split("?")[0]
        if self.role == "config":
            if path == "/configuration":
                return self.answer(200, fx.get("configuration", {}))
            return self.answer(404, {"error": "NotFound"})
        if path == "/auth/capability":
            return self.answer(200, fx.get("capability", {}))
        if path == "/middleserver":  # asked before any login, as the questions are part of it
            return self.answer(200, fx.get("middleServer", {}))
        reads = {"/encryption": "encryption", "/permanent/5": "permanent",
                 "/files/6": "stamps", "/files/8": "profiles", "/files/9": "overlays"}
        if path in reads:
            if not self.read_allowed(fx):
                return self.answer(401, {"error": "GeneralPasswordMismatch"
                                         if self.headers.get("X-Device-Information-Password") is not None
                                         else "NotLoggedIn"})
            return self.answer(200, fx.get(reads[path], {}))
        return self.answer(404, {"error": "NotFound"})

    def do_POST(self):
        fx = fixture()
        path = self.path.split("?")[0]
        body = self.read_body()
        if self.role == "config":
            return self.answer(404, {"error": "NotFound"})
        if path == "/session/login":
            user = str(body.get("user", "")) if isinstance(body, dict) else ""
            note = f" user={user}" if user else ""
            if isinstance(body, dict) and body.get("anonymous"):
                ok = fx.get("capability", {}).get("anonymousLogin", False)
                note = " anonymous"
            elif isinstance(body, dict) and "answers" in body:
                ok = True
                note = " answers=" + str(len(body.get("answers", [])))
            else:
                users = fx.get("users", {})
                ok = user in users and users[user] == body.get("password", None)
            body = None  # the passwords go no further
            if not ok:
                return self.answer(401, {"error": "LoginFailed"}, note)
            token = secrets.token_hex(16)
            SESSIONS.add(token)
            return self.answer(200, {"session": token}, note)
        if path == "/session/logout":
            value = self.headers.get("Authorization", "")
            SESSIONS.discard(value[8:])
            return self.answer(200, {})
        return self.answer(404, {"error": "NotFound"})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):  # a refused handshake or a dropped client
        pass


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(0.5)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--address", required=True)
    p.add_argument("--fixture", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    ARGS = p.parse_args()

    # The role is carried by the handler class rather than the shared arguments.
    class ConfigHandler(Handler):
        role = "config"

    class ApiHandler(Handler):
        role = "api"

    config = Server((ARGS.address, 0), ConfigHandler)
    api = Server((ARGS.address, 0), ApiHandler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(ARGS.cert, ARGS.key)
    api.socket = ctx.wrap_socket(api.socket, server_side=True, do_handshake_on_connect=False)
    for s in (config, api):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    print(f"READY {config.server_address[1]} {api.server_address[1]}", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
