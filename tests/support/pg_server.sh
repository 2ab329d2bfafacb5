#!/usr/bin/env bash
# A private PostgreSQL server for the tests, in a folder of its own:
#   pg_server.sh start DIR   initdb into DIR/data (as an unprivileged user
#                            when run as root: initdb refuses root), then
#                            starts it on a socket in DIR and on a free port
#                            of 127.0.0.1; DIR/uri holds a URI for it
#   pg_server.sh pause DIR   stops the server, its data kept (a server down)
#   pg_server.sh resume DIR  starts it again on the same port
#   pg_server.sh stop DIR    stops it and removes DIR
# The superuser is kembatin_admin, with trust authentication on the socket
# and on 127.0.0.1 only.
set -euo pipefail
cmd=$1
dir=$(realpath -m "$2")
# The server's own user may not enter the caller's folder.
cd /
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "pg_server: no PostgreSQL server installed" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case $cmd in
start)
  if [ -f "$dir/uri" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    exit 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [ "$(id -u)" = 0 ] && chown nobody "$dir"
  as_owner "$bindir/initdb" -D "$dir/data" -U kembatin_admin --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000)))
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start \
    >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  as_owner "$bindir/psql" -h "$dir" -p "$port" -U kembatin_admin -d postgres -qc \
    "CREATE DATABASE kembatin_test" >/dev/null
  echo "postgresql://kembatin_admin@127.0.0.1:$port/kembatin_test" >"$dir/uri"
  echo "$port" >"$dir/port"
  chmod 755 "$dir"
  ;;
pause)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
resume)
  port=$(cat "$dir/port")
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start \
    >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  [ -d "$dir/data" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg_server.sh start|pause|resume|stop DIR" >&2
  exit 2
  ;;
esac
