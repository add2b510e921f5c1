#!/usr/bin/env python3
"""A stand-in for the platform's whoami endpoint, for benchmarks only.

Listens on 127.0.0.1 at an ephemeral port, writes the port to the file named
by its first argument, and answers GET /v1/auth/whoami for the bearer key
named by its second argument. It stops by itself after its third argument
(seconds, default 600) so a forgotten server never lingers.
"""
import http.server
import os
import sys
import threading

BODY = (b'{"data":{"auth_type":"api_key","account_id":"acct_bench","api_key_prefix":"tv_bench",'
        b'"owner_email":"bench@example.test","usage_credits":12.5,"limit_credits":100}}')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path != "/v1/auth/whoami":
            self.answer(404, b"not found")
        elif self.headers.get("Authorization") != "Bearer " + KEY:
            self.answer(401, b"unauthorized")
        else:
            self.answer(200, BODY)

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port_file, KEY = sys.argv[1], sys.argv[2]
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Timer(lifetime, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()
