"""The benchmark's pages and the loopback server that serves them and takes
their reports: each page reports when it has loaded, every timer tick, and the
first animation frame after it was brought to the front at full size, in its
own clock's epoch milliseconds.
"""

import http.server
import threading
import urllib.parse

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Dashboard %(site)d</title>
<style>
body { font: 14px sans-serif; margin: 12px; background: #f4f6f8; }
table { border-collapse: collapse; } td, th { border: 1px solid #bbb; padding: 2px 6px; }
#clock { font-size: 32px; }
</style></head>
<body>
<h1>Dashboard %(site)d</h1>
<div id="clock"></div>
<canvas id="chart" width="600" height="200"></canvas>
<table id="table"></table>
<script>
const run = "%(run)s", site = %(site)d;
function now() { return performance.timeOrigin + performance.now(); }
function report(event) {
  fetch("/report?run=" + run + "&site=" + site + "&event=" + event + "&t=" + now(), {cache: "no-store"});
}
const table = document.getElementById("table");
for (let r = 0; r < 40; r++) {
  const row = table.insertRow();
  for (let c = 0; c < 8; c++) row.insertCell().textContent = "r" + r + "c" + c;
}
const chart = document.getElementById("chart").getContext("2d");
let ticks = 0;
function draw() {
  chart.fillStyle = "#fff"; chart.fillRect(0, 0, 600, 200);
  chart.strokeStyle = "hsl(" + (site * 37 %% 360) + ",70%%,40%%)"; chart.beginPath();
  for (let x = 0; x < 600; x += 4) chart.lineTo(x, 100 + 80 * Math.sin((x + ticks * 20) / 40));
  chart.stroke();
  document.getElementById("clock").textContent = new Date().toLocaleTimeString();
  const cell = table.rows[ticks %% 40].cells[ticks %% 8];
  cell.textContent = String(ticks);
}
setInterval(() => { ticks++; draw(); report("tick"); }, 1000);
draw();
// The first frame at full size: at start for the page in front (or when the
// program first gives it its size), after every switch to it ("shown").
let painted = false;
function shownCheck(atStart) {
  if (document.visibilityState !== "visible" || window.innerHeight <= 200) return;
  const first = !painted;
  painted = true;
  requestAnimationFrame(() => {
    if (first) report("paint");
    if (!atStart) report("shown");
  });
}
shownCheck(true);
addEventListener("resize", () => shownCheck(false));
document.addEventListener("visibilitychange", () => shownCheck(false));
addEventListener("load", () => report("load"));
</script>
</body></html>
"""


class Reports:
    def __init__(self):
        self.lock = threading.Lock()
        self.events = []  # (run, site, event, page time in ms)

    def add(self, run, site, event, t):
        with self.lock:
            self.events.append((run, site, event, t))

    def find(self, run, event, site=None, after=0.0):
        with self.lock:
            return [e for e in self.events
                    if e[0] == run and e[2] == event and (site is None or e[1] == site) and e[3] >= after]


def start_server(reports, address="127.0.0.1"):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            url = urllib.parse.urlparse(self.path)
            q = dict(urllib.parse.parse_qsl(url.query))
            if url.path == "/page":
                body = (PAGE % {"run": q.get("run", ""), "site": int(q.get("site", "0"))}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
            elif url.path == "/report":
                reports.add(q.get("run"), int(q.get("site", "-1")), q.get("event"), float(q.get("t", "0")))
                body = b""
                self.send_response(204)
            else:
                body = b""
                self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # a page reloaded mid-report drops its connection; nothing to see

    server = Server((address, 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
