#!/usr/bin/env python3
"""A small web server for the update tests, on 127.0.0.1 only, started and killed by the test.

HTTPS with a client certificate required (the default), or plain HTTP acting as a proxy
(--proxy). It prints its port on the first line of standard output once it listens.

Every request's path is added to requests.log under the folder given with --root. Routes:
  GET  /NAME          the file NAME with its Content-Length, or 404 with a small HTML page
  GET  /stall/SIZE    announces SIZE bytes, sends 512 of them and then nothing
  POST /NAME          the body is saved to NAME.posted; the reply is NAME.reply, or 404
  --proxy: any request is answered "proxied", its request line and headers saved to proxy.log
"""

import argparse
import http.server
import os
import ssl
import sys
import time

STALL_SENT = 512
STALL_SECONDS = 600


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def local_file(self):
        return os.path.join(self.server.root, os.path.basename(self.path.split("?")[0]))

    def proxied(self):
        with open(os.path.join(self.server.root, "proxy.log"), "a") as log:
            log.write(self.requestline + "\n" + str(self.headers))
        self.send_body(200, b"proxied", "text/plain")

    def log_path(self):
        with open(os.path.join(self.server.root, "requests.log"), "a") as log:
            log.write(self.path + "\n")

    def do_GET(self):
        if self.server.proxy:
            return self.proxied()
        self.log_path()
        if self.path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", self.path[len("/stall/"):])
            self.end_headers()
            self.wfile.write(b"x" * STALL_SENT)
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            return
        path = self.local_file()
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return self.send_body(200, f.read())
        self.send_body(404, b"<html><body>404 Not Found</body></html>", "text/html")

    def do_POST(self):
        if self.server.proxy:
            return self.proxied()
        self.log_path()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        path = self.local_file()
        with open(path + ".posted", "wb") as f:
            f.write(body)
        if os.path.isfile(path + ".reply"):
            with open(path + ".reply", "rb") as f:
                return self.send_body(200, f.read(), "text/plain")
        self.send_body(404, b"<html><body>404 Not Found</body></html>", "text/html")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--ca")
    parser.add_argument("--proxy", action="store_true")
    options = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = options.root
    server.proxy = options.proxy
    if not options.proxy:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        context.load_verify_locations(options.ca)
        context.verify_mode = ssl.CERT_REQUIRED
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
