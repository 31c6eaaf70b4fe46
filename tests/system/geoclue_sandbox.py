#!/usr/bin/python3
"""Runs the real GeoClue daemon for one test, cut off from the machine's own setup.

Meant to run as root under `unshare --mount --net --propagation private`: inside those
private namespaces it binds the test's configuration over ETC/geoclue/geoclue.conf, ETC being
the directory the daemon reads as /etc (the machine's, or that of the Debian root it runs
from), and hides the drop-in directory beside it that GeoClue 2.7 also reads, so the test's
configuration is the whole of it; adds /etc/geolocation, which GeoClue 2.7's static source
serves, when given one; brings up a loopback-only network whose default route lets
GeoClue's web source work without the machine's network, serves GeoClue's web location
requests on that loopback with a fixed answer, and runs the daemon's command on the bus
named by DBUS_SYSTEM_BUS_ADDRESS until terminated.

Usage: geoclue_sandbox.py --config FILE --etc ETC [--geolocation FILE] --port PORT --answer JSON
                          -- DAEMON [ARGS...]
"""

import argparse
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from ctypes import CDLL

PR_SET_PDEATHSIG = 1


class WebLocationService(http.server.BaseHTTPRequestHandler):
    answer = b"{}"

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path != "/v1/geolocate":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(self.answer)))
        self.end_headers()
        self.wfile.write(self.answer)

    def log_message(self, format, *args):
        sys.stderr.write("web location service: %s\n" % (format % args))
        sys.stderr.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--etc", required=True, help="the daemon's /etc, seen from here")
    parser.add_argument("--geolocation", help="the content of /etc/geolocation")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--answer", required=True, help="the JSON body of every answer")
    parser.add_argument("daemon", nargs="+", help="the daemon's command")
    args = parser.parse_args()

    if args.geolocation:
        # No such file is there to bind over: an overlay adds it to the daemon's /etc, its
        # layers beside the file given.
        layers = os.path.dirname(os.path.abspath(args.geolocation))
        upper = tempfile.mkdtemp(prefix="etc-upper-", dir=layers)
        shutil.copy(args.geolocation, os.path.join(upper, "geolocation"))
        work = tempfile.mkdtemp(prefix="etc-work-", dir=layers)
        subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                        "lowerdir=%s,upperdir=%s,workdir=%s" % (args.etc, upper, work), args.etc],
                       check=True)
    subprocess.run(["mount", "--bind", args.config,
                    os.path.join(args.etc, "geoclue", "geoclue.conf")], check=True)
    dropIns = os.path.join(args.etc, "geoclue", "conf.d")
    if os.path.isdir(dropIns):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "ro", "tmpfs", dropIns], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)

    WebLocationService.answer = args.answer.encode()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), WebLocationService)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    libc = CDLL(None)
    # Asked to end, this asks the daemon, and waits for it. A daemon that cannot take SIGTERM
    # (GeoClue handles it in its main loop, which a deadlock stops) outlives that; the session
    # then kills this process, and the kernel kills the daemon with it.
    daemon = subprocess.Popen(args.daemon,
                              preexec_fn=lambda: libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL))
    signal.signal(signal.SIGTERM, lambda *_: daemon.terminate())
    return daemon.wait()


if __name__ == "__main__":
    sys.exit(main())
