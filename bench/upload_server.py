#!/usr/bin/env python3
"""A storage stand-in for bench/upload.sh: accepts PUT bodies (chunked or
with a length) on 127.0.0.1, discards them while counting and hashing, and
answers their size and SHA-256. Prints its port, stops after 30 minutes."""
import hashlib
import http.server
import json
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body_pieces(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return
                remaining = size
                while remaining:
                    piece = self.rfile.read(min(remaining, 1 << 20))
                    if not piece:
                        return
                    remaining -= len(piece)
                    yield piece
                self.rfile.readline()
        else:
            remaining = int(self.headers.get("Content-Length", "0"))
            while remaining:
                piece = self.rfile.read(min(remaining, 1 << 20))
                if not piece:
                    return
                remaining -= len(piece)
                yield piece

    def do_PUT(self):
        digest = hashlib.sha256()
        count = 0
        for piece in self.body_pieces():
            digest.update(piece)
            count += len(piece)
        reply = json.dumps({"bytes": count, "sha256": digest.hexdigest(),
                            "expect": self.headers.get("Expect", "")}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
        sys.stderr.write(reply.decode() + "\n")
        sys.stderr.flush()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Timer(1800, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
