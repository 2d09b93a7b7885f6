#!/usr/bin/env python3
"""A stand-in for the speech service, for the tests: HTTPS on 127.0.0.1, one endpoint.

It checks the upload byte for byte and answers a compact recognition reply; a request that is
not as expected gets status 400 and the reason as its body. Prints the port it listens on.
The other answers are those of a broken or hostile service: another status (with a Location
when given), a reply of SIZE bytes in one line, LINES short lines, an endless one (cut after a
minute, so the server always stops by itself), a gzip reply of a kilobyte that unpacks to a
million line breaks, or a gzip reply whose data is damaged. --log appends one line per request
received.

  recognize_server.py --cert C --key K --save FILE [--delay S] [--log FILE]
                      [--status N [--location URL] | --size SIZE | --lines LINES | --endless
                       | --gzip-bomb | --gzip-damaged]
"""
import argparse
import gzip
import http.server
import re
import ssl
import sys
import time

REPLY = '{"status":0,"id":"x","hypotheses":[{"utterance":"да","confidence":0.87}]}\n'.encode("utf-8")
TYPE = re.compile(r"^audio/x-flac; rate=8000, boundary=([0-9A-F]{8}_Synapse_boundary)$")
NAME = re.compile(rb'^\d\d\.\d\d\.\d{4}_\d\d-\d\d-\d\d\.flac$')


def check(handler, body):
    """Returns the uploaded file's content, or raises ValueError with the reason."""
    if handler.path != "/speech-api/v1/recognize?xjerr=1&client=chromium&lang=ru-RU":
        raise ValueError("path " + handler.path)
    m = TYPE.match(handler.headers.get("Content-Type", ""))
    if not m:
        raise ValueError("content type " + handler.headers.get("Content-Type", ""))
    b = m.group(1).encode()
    head = b"--" + b + b'\r\ncontent-disposition: form-data; name="userfile"; filename="'
    tail = b"\r\n--" + b + b"--\r\n"
    if not body.startswith(head) or not body.endswith(tail):
        raise ValueError("body framing")
    rest = body[len(head):-len(tail)]
    name, sep, content = rest.partition(b'"\r\nContent-Type: audio/x-flac; rate=8000\r\n\r\n')
    if not sep or not NAME.match(name):
        raise ValueError("part header")
    if not content.startswith(b"fLaC"):
        raise ValueError("content is not FLAC")
    return content


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--save", required=True)
    ap.add_argument("--delay", type=float, default=0.0)
    ap.add_argument("--log")
    ap.add_argument("--status", type=int)
    ap.add_argument("--location")
    ap.add_argument("--size", type=int)
    ap.add_argument("--endless", action="store_true")
    ap.add_argument("--lines", type=int)
    ap.add_argument("--gzip-bomb", action="store_true")
    ap.add_argument("--gzip-damaged", action="store_true")
    args = ap.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if args.log:
                with open(args.log, "a") as f:
                    f.write("POST %s %d\n" % (self.path, len(body)))
            try:
                content = check(self, body)
                with open(args.save, "wb") as f:
                    f.write(content)
                status, answer = 200, REPLY
            except ValueError as e:
                status, answer = 400, ("bad request: " + str(e) + "\n").encode()
            time.sleep(args.delay)
            try:
                if args.endless:
                    self.send_endless()
                elif args.size is not None:
                    self.send_sized(args.size)
                elif args.lines is not None:
                    self.send_body(b"x\n" * args.lines)
                elif args.gzip_bomb:
                    self.send_body(gzip.compress(b"\n" * 1000000, 9), "gzip")
                elif args.gzip_damaged:
                    packed = bytearray(gzip.compress(REPLY * 100, 9))
                    packed[len(packed) // 2:len(packed) // 2 + 8] = b"\xff" * 8
                    self.send_body(bytes(packed), "gzip")
                else:
                    if args.status is not None:
                        status, answer = args.status, b"<html>status %d</html>\n" % args.status
                    self.send_response(status)
                    if args.location:
                        self.send_header("Location", args.location)
                    self.send_header("Content-Type", "application/json; charset=utf-8")
                    self.send_header("Content-Length", str(len(answer)))
                    self.end_headers()
                    self.wfile.write(answer)
            except (ConnectionError, ssl.SSLError):
                pass  # the client hung up, as it should on these answers

        def send_body(self, body, encoding=None):
            self.send_response(200)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_sized(self, size):
            self.send_response(200)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            piece = b"x" * 65536
            while size > 0:
                self.wfile.write(piece[:size])
                size -= len(piece)

        def send_endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            piece = b"x" * 65536
            chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                self.wfile.write(chunk)
            self.wfile.write(b"0\r\n\r\n")

        def log_message(self, *a):
            pass

    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    srv.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
