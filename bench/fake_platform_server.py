#!/usr/bin/env python3
"""A stand-in for platform GET endpoints, for benchmarks only.

    bench/fake_platform_server.py <port-file> <lifetime-seconds> [--key KEY] PATH=BODY-FILE...

Listens on 127.0.0.1 at an ephemeral port, writes the port to the port file,
and answers GET PATH with the bytes of BODY-FILE (read once). With --key,
requests without "Authorization: Bearer KEY" get 401. It stops by itself
after the lifetime so a forgotten server never lingers.
"""
import http.server
import os
import sys
import threading

ROUTES = {}
KEY = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path not in ROUTES:
            self.answer(404, b"not found")
        elif KEY is not None and self.headers.get("Authorization") != "Bearer " + KEY:
            self.answer(401, b"unauthorized")
        else:
            self.answer(200, ROUTES[self.path])

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port_file, lifetime = sys.argv[1], float(sys.argv[2])
    args = sys.argv[3:]
    if args[:1] == ["--key"]:
        KEY, args = args[1], args[2:]
    for route in args:
        path, body_file = route.split("=", 1)
        with open(body_file, "rb") as f:
            ROUTES[path] = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Timer(lifetime, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()
