"""The test's own web pages, served on the loopback interface: what the
program's sites load, each request noted with its time."""
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Pages:
    """A loopback web server for the test's own pages: name -> HTML, or name ->
    a function of the request handler that answers (status, headers, body
    bytes). Over TLS with `certificate` (a certificate file and its key), on
    another loopback address with `host`."""

    def __init__(self, pages, port=0, certificate=None, host="127.0.0.1"):
        self.pages = dict(pages)
        self.requests = []
        self.times = []  # (when, path) of every request
        self.headers = []  # (path, {lower-case name: value}) of every request
        self.scheme = "https" if certificate else "http"
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                owner.times.append((time.time(), self.path))
                owner.headers.append((self.path, {k.lower(): v for k, v in self.headers.items()}))
                status, headers, data = owner.answer(self)
                self.send_response(status)
                for key, value in headers.items():
                    self.send_header(key, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

            def handle(self):
                try:
                    super().handle()
                except (ssl.SSLError, ConnectionError):
                    pass  # a client that refused the certificate

        self.server = ThreadingHTTPServer((host, port), Handler)
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def answer(self, handler):
        page = self.pages.get(handler.path.lstrip("/").split("?")[0])
        if page is None:
            return 404, {}, b""
        if callable(page):
            return page(handler)
        return 200, {"Content-Type": "text/html"}, page.encode("utf-8")

    def url(self, name=""):
        return "%s://%s:%d/%s" % (self.scheme, self.server.server_address[0], self.server.server_address[1], name)

    def port(self):
        return self.server.server_address[1]

    def seen(self, path):
        """The headers of every request for `path`, names in lower case."""
        return [headers for p, headers in list(self.headers) if p == path]

    def count(self, name):
        """How often the page was asked for, query strings included."""
        return len([r for r in list(self.requests) if r.lstrip("/").split("?")[0] == name])

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def coloured(name, colour):
    return "<title>%s</title><body style='margin:0;background:%s'></body>" % (name, colour)



