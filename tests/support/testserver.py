#!/usr/bin/env python3
"""A local web server for the download tests.

Usage: testserver.py FOLDER TLS_FOLDER

Serves FOLDER under /files/ over HTTP and, on further ports, over HTTPS with
each of the test certificates of TLS_FOLDER (made by make-certs.sh there).
Every port is bound on 127.0.0.1 by the system's choice; once all listen,
one "<name> <port>" line per server goes to stdout, then "ready". The
server ends when its stdin closes (the test that started it is gone) or on
SIGTERM.

Besides /files/<name>, every server answers these paths, for the faults a
real site can show:

  /status/<code>           that status with a short body
  /page/404                an HTML error page titled "404 Not Found" (status 200)
  /page/other              an HTML error page with another title (status 200)
  /stall/headers           headers announcing 1000 bytes, then silence
  /stall/nothing           silence from the start, not even headers
  /cut                     announces 100000 bytes, sends 1000 and closes
  /trickle/<bytes>/<ms>    <bytes> bytes, one chunk of 16 every <ms> ms
  /slow/<ms>/<path>        the file <path> of FOLDER, one chunk of 16 every <ms> ms
  /nolength/<name>         a file of FOLDER without Content-Length
  /redirect/<n>/<name>     n redirects in a row, then /files/<name>
  /redirect-http/<name>    (HTTPS) a redirect to the same file over HTTP
"""

import http.server
import os
import signal
import socket
import ssl
import sys
import threading

CHUNK = 16


class Handler(http.server.SimpleHTTPRequestHandler):
    # Filled in per server class below.
    folder = ""
    http_port = 0
    stop = None  # threading.Event: the process is ending

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.folder, **kwargs)

    def log_message(self, format, *args):
        pass  # the tests' output stays theirs

    def send_body(self, code, body, ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def wait_for_client_to_go(self):
        # Silence until the client hangs up (or the server stops): reading
        # blocks until the client closes its end.
        self.wfile.flush()
        self.connection.settimeout(1.0)
        while not self.stop.is_set():
            try:
                if not self.connection.recv(4096):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def page(self, title):
        body = ("<html><head><title>%s</title></head>"
                "<body><h1>%s</h1></body></html>" % (title, title)).encode()
        self.send_body(200, body, "text/html")

    def do_GET(self):
        self.close_connection = True
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        if not parts:
            self.send_body(404, b"nothing here")
            return
        head, rest = parts[0], parts[1:]
        if head == "files":
            self.path = "/" + "/".join(rest)
            super().do_GET()
        elif head == "status" and len(rest) == 1:
            self.send_body(int(rest[0]), b"status page")
        elif head == "page" and rest == ["404"]:
            self.page("404 Not Found")
        elif head == "page" and rest == ["other"]:
            self.page("Closed for maintenance")
        elif head == "stall" and rest == ["headers"]:
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wait_for_client_to_go()
        elif head == "stall" and rest == ["nothing"]:
            self.wait_for_client_to_go()
        elif head == "cut":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
        elif head == "trickle" and len(rest) == 2:
            self.trickle(int(rest[0]), int(rest[1]) / 1000.0)
        elif head == "slow" and len(rest) >= 2 and ".." not in rest:
            with open(os.path.join(self.folder, *rest[1:]), "rb") as f:
                body = f.read()
            self.trickle(len(body), int(rest[0]) / 1000.0, body)
        elif head == "nolength" and len(rest) == 1:
            with open(os.path.join(self.folder, rest[0]), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.end_headers()
            self.wfile.write(body)
        elif head == "redirect" and len(rest) == 2:
            n = int(rest[0])
            to = "/redirect/%d/%s" % (n - 1, rest[1]) if n > 1 else "/files/" + rest[1]
            self.redirect(to)
        elif head == "redirect-http" and len(rest) == 1:
            self.redirect("http://127.0.0.1:%d/files/%s" % (self.http_port, rest[0]))
        else:
            self.send_body(404, b"no such test path")

    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def trickle(self, total, pause, body=None):
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        sent = 0
        while sent < total and not self.stop.is_set():
            n = min(CHUNK, total - sent)
            try:
                self.wfile.write(body[sent:sent + n] if body else b"t" * n)
                self.wfile.flush()
            except OSError:
                return  # the client went
            sent += n
            # Waits on the stop event, so the process ends at once when asked.
            self.stop.wait(pause)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None  # ssl.SSLContext for HTTPS

    def handle_error(self, request, client_address):
        # Clients that hang up mid-reply (an abort, a byte cap) are the point
        # of several tests, not a fault of the server.
        if isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            return
        super().handle_error(request, client_address)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client
        # that refuses the certificate or stalls it holds up nobody else.
        if self.tls is None:
            self.RequestHandlerClass(request, client_address, self)
            return
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except OSError:
            return
        try:
            self.RequestHandlerClass(conn, client_address, self)
        finally:
            conn.close()


def make_server(handler, tls=None):
    server = Server(("127.0.0.1", 0), handler)
    server.tls = tls
    return server


def tls_context(folder, name, max_version=None):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(folder, name + ".pem"),
                        os.path.join(folder, name + "-key.pem"))
    if max_version is not None:
        ctx.maximum_version = max_version
    return ctx


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder, tls_folder = sys.argv[1], sys.argv[2]
    stop = threading.Event()

    plain = type("PlainHandler", (Handler,), {"folder": folder, "stop": stop})
    servers = [("http", make_server(plain))]
    plain.http_port = servers[0][1].server_address[1]
    secure = type("SecureHandler", (Handler,), {"folder": folder, "stop": stop,
                                                "http_port": plain.http_port})
    for name, cert, max_version in [
            ("https", "good", None),
            ("https-tls12", "good", ssl.TLSVersion.TLSv1_2),
            ("https-otherhost", "otherhost", None),
            ("https-selfsigned", "selfsigned", None),
            ("https-expired", "expired", None)]:
        servers.append((name, make_server(secure, tls_context(tls_folder, cert, max_version))))

    for _, server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    for name, server in servers:
        print(name, server.server_address[1])
    print("ready", flush=True)

    # SIGTERM ends the process at once. Setting the event from the handler
    # could deadlock: the handler runs in the main thread, which may hold the
    # event's lock right then, woken by the stdin thread's set().
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    # stdin closing means the test is gone.
    threading.Thread(target=lambda: (sys.stdin.buffer.read(), stop.set()), daemon=True).start()
    stop.wait()
    # No orderly shutdown: each server would take up to half a second to
    # notice, and the connections left are the tests' own.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
