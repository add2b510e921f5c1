#!/usr/bin/env python3
"""A stand-in for the platform's tool catalog, for benchmarks only.

    bench/fake_catalog_server.py <port-file> <body-file> [lifetime-seconds]

Listens on 127.0.0.1 at an ephemeral port, writes the port to the port file,
and answers GET /v1/tools with the body file's bytes (read once). It stops by
itself after the lifetime (default 600 s) so a forgotten server never lingers.
"""
import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path == "/v1/tools":
            self.answer(200, BODY)
        else:
            self.answer(404, b"not found")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port_file, body_file = sys.argv[1], sys.argv[2]
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
    with open(body_file, "rb") as f:
        BODY = f.read()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Timer(lifetime, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()
