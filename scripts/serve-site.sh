#!/usr/bin/env bash
# Serves a download site on this machine, for trying downloads without a
# web host:
#   scripts/serve-site.sh [--port N] [--tls-port N] [SITEDIR]
# SITEDIR (default: build/site, made by tools/make-site.sh) is served over
# HTTP on 127.0.0.1:N (default 8080) and over HTTPS on 127.0.0.1:TLS
# (default 8443; 0 turns HTTPS off) with the test certificate of
# tests/data/tls/ (good.pem, for 127.0.0.1 and localhost). Ctrl-C stops it.
#
# Pointing the game at it: quit the game, then in velor.ini (see README,
# "Where the data lives") set, in the [Download] section,
#   DnSrc=127.0.0.1:8080     and UseSecure=0   for HTTP, or
#   DnSrc=127.0.0.1:8443     and UseSecure=1   for HTTPS,
# or build with -DVELOR_DOWNLOAD_HOST_SECONDARY=127.0.0.1:8080 so that a
# fresh start uses it. The site folder inside SITEDIR must be the game's
# SiteJigsawsDir (velor/jigsaws_holvane/ unless changed). Over HTTPS the
# game checks the certificate against the system's trusted roots, so the
# test CA must be trusted first, on a test machine only:
#   sudo cp tests/data/tls/ca.pem /usr/local/share/ca-certificates/velor-test-ca.crt
#   sudo update-ca-certificates
# (remove the file and run update-ca-certificates again afterwards).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8080
tls_port=8443
site=

usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; }
die() { echo "serve-site: $*" >&2; exit 2; }
is_port() { [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -le 65535 ]; }

while [ $# -gt 0 ]; do
  case $1 in
    --port) [ $# -ge 2 ] && is_port "$2" && [ "$2" -gt 0 ] || die "--port needs a port number"
            port=$2; shift 2 ;;
    --tls-port) [ $# -ge 2 ] && is_port "$2" || die "--tls-port needs a port number (0: no HTTPS)"
                tls_port=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$site" ] || die "give one site folder"; site=$1; shift ;;
  esac
done
site=${site:-$root/build/site}
[ -d "$site" ] || die "no site folder $site (make one with tools/make-site.sh)"
[ "$tls_port" = 0 ] || [ "$tls_port" != "$port" ] || die "HTTP and HTTPS need different ports"
tls=$root/tests/data/tls

exec python3 - "$site" "$port" "$tls_port" "$tls" <<'PY'
import functools
import http.server
import os
import ssl
import sys
import threading

site, port, tls_port, tls = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)

servers = [("http", http.server.ThreadingHTTPServer(("127.0.0.1", port), handler))]
if tls_port:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(tls, "good.pem"), os.path.join(tls, "good-key.pem"))
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", tls_port), handler)
    # The handshake runs on the request's own thread, not in accept().
    secure.socket = ctx.wrap_socket(secure.socket, server_side=True,
                                    do_handshake_on_connect=False)
    servers.append(("https", secure))

print("Serving %s" % os.path.abspath(site))
for scheme, server in servers:
    host = "127.0.0.1:%d" % server.server_address[1]
    print("  %-5s download host %s  (%s://%s/)" % (scheme.upper(), host, scheme, host))
sys.stdout.flush()
for _, server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
try:
    servers[0][1].serve_forever()
except KeyboardInterrupt:
    pass
PY
