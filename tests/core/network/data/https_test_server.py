"""HTTPS server for the download client's tests.

Usage: https_test_server.py CERT KEY LOG
Listens on two ports of 127.0.0.1 with the given certificate, prints "PORTS <a> <b>" once
ready, and appends one JSON line per request to LOG (port, path, headers) before answering.

Routes:
  /ok                 200 "hello"
  /chain/N            302 to /chain/N-1; /chain/0 answers 200 "end"
  /redirect?to=URL    302 to URL (as given)
  /nolocation         302 without a location
  /status/N           status N with the header "x-provider: yes"
  /bytes/N[?chunked]  200 with N bytes, with a length or chunked
  /slow               200 with a length of 10, sends 5 bytes, then stays silent
  /drip               200 with a length of 100000, one byte a second until the client hangs up
  /feed               200 with a small JSON object
  /empty              200 with an empty body
  /gzip/N             200 with N bytes of "x", sent gzip-compressed
  /file?path=P        200 with the bytes of the local file P
  /endless-headers    200, then header lines without end until the client hangs up
  /trickle-headers    200 "hello", its header lines sent one at a time, 0.15 s apart
  /two-locations      302 with two location headers (to /ok and /chain/0)
  /respond?...        status "status" (200), one header per "h" ("Name: value"), and the body
                      of the local file "file" or the text "body" (empty); /respond/json
                      serves the file "jsonfile" instead when one is given
"""
import gzip
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse

CERT, KEY, LOG = sys.argv[1:4]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOG_LOCK, open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"port": self.server.server_address[1], "path": self.path,
                                  "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        parts = url.path.strip("/").split("/")
        route = parts[0]
        if route == "ok":
            self.reply(200, b"hello")
        elif route == "chain":
            n = int(parts[1])
            if n == 0:
                self.reply(200, b"end")
            else:
                self.reply(302, b"", [("Location", "/chain/%d" % (n - 1))])
        elif route == "redirect":
            self.reply(302, b"", [("Location", query["to"][0])])
        elif route == "nolocation":
            self.reply(302, b"")
        elif route == "status":
            self.reply(int(parts[1]), b"status body", [("x-provider", "yes")])
        elif route == "bytes":
            self.send_bytes(int(parts[1]), "chunked" in query)
        elif route == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"12345")
            self.wfile.flush()
            time.sleep(5)
        elif route == "drip":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                self.close_connection = True
        elif route == "feed":
            self.reply(200, b'{"tag_name": "v1.2.3"}', [("Content-Type", "application/json")])
        elif route == "empty":
            self.reply(200, b"")
        elif route == "gzip":
            self.reply(200, gzip.compress(b"x" * int(parts[1])), [("Content-Encoding", "gzip")])
        elif route == "file":
            with open(query["path"][0], "rb") as served:
                self.reply(200, served.read())
        elif route == "endless-headers":
            self.send_response(200)
            self.flush_headers()
            line = b"x-padding: " + b"p" * 1000 + b"\r\n"
            try:
                while True:
                    self.wfile.write(line)
            except OSError:
                self.close_connection = True
        elif route == "trickle-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            for i in range(8):
                self.wfile.flush()
                time.sleep(0.15)
                self.wfile.write(b"x-trickle-%d: %d\r\n" % (i, i))
            self.wfile.write(b"Content-Length: 5\r\n\r\nhello")
        elif route == "two-locations":
            self.reply(302, b"", [("Location", "/ok"), ("Location", "/chain/0")])
        elif route == "respond":
            headers = [tuple(part.strip() for part in h.split(":", 1)) for h in query.get("h", [])]
            body = query.get("body", [""])[0].encode("utf-8")
            served_file = query.get("file", [None])[0]
            if len(parts) > 1 and parts[1] == "json" and "jsonfile" in query:
                served_file = query["jsonfile"][0]
            if served_file:
                with open(served_file, "rb") as served:
                    body = served.read()
            self.reply(int(query.get("status", ["200"])[0]), body, headers)
        else:
            self.reply(404, b"unknown route")

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_bytes(self, size, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        block = b"x" * 65536
        left = size
        while left > 0:
            chunk = block[:min(left, len(block))]
            if chunked:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            else:
                self.wfile.write(chunk)
            left -= len(chunk)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


def serve():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    servers = []
    for _ in range(2):
        server = Server(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    print("PORTS %d %d" % tuple(s.server_address[1] for s in servers), flush=True)
    sys.stdin.read()  # runs until the test closes its end or ends the process


serve()
