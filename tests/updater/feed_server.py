#!/usr/bin/env python3
"""Loopback HTTPS server for the updater tests: serves files from a folder.

  feed_server.py ROOT CERT KEY PORTFILE

Query switches on any file:
  status=N      answer N with a short body instead of the file
  nolength=1    no Content-Length; the body ends when the connection closes
  truncate=N    announce the whole length, send N bytes, close
  length=N      announce N bytes, send the file (for limits that fail on the header)
  slow=MS       wait MS milliseconds between 64 KiB pieces

Redirects (302, each with a short body of its own), in front of any path:
  /hop/N/PATH   N redirects, then PATH with the same query
  /to-http/PATH one redirect to PATH on this port over plain http
"""
import http.server
import os
import re
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def redirect(self, location):
        body = b"moved on " * 100
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write("%s %s accept=%s\n" % (self.command, self.path, self.headers.get("Accept", "")))
        hop = re.match(r"^/hop/(\d+)(/.*)$", url.path)
        if hop:
            n, rest = int(hop.group(1)), hop.group(2)
            target = ("/hop/%d%s" % (n - 1, rest)) if n > 1 else rest
            self.redirect(target + ("?" + url.query if url.query else ""))
            return
        if url.path.startswith("/to-http/"):
            self.redirect("http://127.0.0.1:%d/%s" % (self.server.server_address[1], url.path[len("/to-http/"):]))
            return
        if "status" in q:
            body = b"status page"
            self.send_response(int(q["status"]))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        path = os.path.join(ROOT, url.path.lstrip("/"))
        if not os.path.isfile(path):
            body = b"not here"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if "nolength" in q:
            self.send_header("Connection", "close")
            self.close_connection = True
        elif "length" in q:
            self.send_header("Content-Length", q["length"])
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if "truncate" in q:
            data = data[: int(q["truncate"])]
            self.close_connection = True
        slow = int(q.get("slow", "0")) / 1000.0
        for at in range(0, len(data), 65536):
            self.wfile.write(data[at : at + 65536])
            self.wfile.flush()
            if slow:
                time.sleep(slow)


ROOT, CERT, KEY, PORTFILE = sys.argv[1:5]
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(CERT, KEY)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
with open(PORTFILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".tmp", PORTFILE)
server.serve_forever()
