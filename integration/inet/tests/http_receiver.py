#!/usr/bin/python3
"""An HTTP receiver on 127.0.0.1 for the upload tests: prints its port, then stores each PUT
or POST body under FOLDER at the request's path. With RECEIVER_AUTH set, a request without
exactly that Authorization value gets 401 and nothing is stored; a path under /status/NNN/
is answered with NNN. Writes no log line and no header anywhere."""
import os
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = os.path.abspath(sys.argv[1])
AUTH = os.environ.get("RECEIVER_AUTH")


class Receiver(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def receive(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = path.strip("/").split("/")
        if len(parts) > 2 and parts[0] == "status":
            return self.answer(int(parts[1]))
        if AUTH is not None and self.headers.get("Authorization") != AUTH:
            return self.answer(401)
        target = os.path.abspath(os.path.join(FOLDER, path.lstrip("/")))
        if not target.startswith(FOLDER + os.sep):
            return self.answer(403)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(body)
        with open(os.path.join(FOLDER, ".requests"), "a") as f:
            f.write("%s %s %d\n" % (self.command, self.path, len(body)))
        self.answer(201)

    do_PUT = receive
    do_POST = receive


server = ThreadingHTTPServer(("127.0.0.1", 0), Receiver)
print(server.server_address[1], flush=True)
server.serve_forever()
