#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: its own data folder, listening
# on 127.0.0.1 only (a free port) and on a unix socket in its own folder,
# run as an unprivileged user when the tests run as root. The machine's own
# PostgreSQL clusters and services are never touched.
#
#   pg_server.sh start DIR    initialise (first time) and start; writes DIR/url
#   pg_server.sh stop DIR     stop the server by its pid, keep its data
#   pg_server.sh remove DIR   stop it and remove its data
#
# DIR/url holds postgresql://zx840:PASSWORD@127.0.0.1:PORT/postgres.
# Exit status 77 when the PostgreSQL server programs are not installed.
set -euo pipefail

action=${1:-}
dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop|remove DIR" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
    bindir=$candidate
    break
  fi
done
if [ -z "$bindir" ]; then
  echo "$0: the PostgreSQL server programs are not installed (package postgresql)" >&2
  exit 77
fi

user=""
if [ "$(id -u)" -eq 0 ]; then
  user=nobody
fi
# From / : the unprivileged user may not enter the caller's folder.
as_user() {
  if [ -n "$user" ]; then
    (cd / && runuser -u "$user" -- "$@")
  else
    "$@"
  fi
}

# The data lives in DIR when the unprivileged user can reach it, else in a
# folder of its own under /tmp whose name DIR/datadir keeps.
data_folder() {
  if [ -f "$dir/datadir" ]; then
    cat "$dir/datadir"
    return
  fi
  local folder="$dir/pg"
  mkdir -p "$folder"
  if [ -n "$user" ]; then
    chown "$user" "$folder"
    if ! runuser -u "$user" -- test -w "$folder"; then
      rmdir "$folder"
      folder=$(mktemp -d /tmp/zx840-pg.XXXXXX)
      chown "$user" "$folder"
    fi
  fi
  echo "$folder" > "$dir/datadir"
  echo "$folder"
}

server_pid() {
  local pidfile="$1/data/postmaster.pid"
  if [ -f "$pidfile" ]; then
    head -n 1 "$pidfile"
  fi
}

stop_server() {
  local folder pid
  [ -f "$dir/datadir" ] || return 0
  folder=$(cat "$dir/datadir")
  pid=$(server_pid "$folder")
  [ -n "$pid" ] || return 0
  # SIGINT: fast shutdown, open sessions are ended.
  kill -INT "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "$0: the server (pid $pid) did not stop; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

case "$action" in
  start)
    folder=$(data_folder)
    password=zx840-test-password
    if [ ! -f "$folder/data/PG_VERSION" ]; then
      printf '%s\n' "$password" > "$folder/pwfile"
      [ -z "$user" ] || chown "$user" "$folder/pwfile"
      as_user "$bindir/initdb" -D "$folder/data" -U zx840 --pwfile="$folder/pwfile" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync \
        > "$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
      rm -f "$folder/pwfile"
    fi
    if [ -n "$(server_pid "$folder")" ] && kill -0 "$(server_pid "$folder")" 2>/dev/null; then
      cat "$dir/url"
      exit 0
    fi
    ports=()
    if [ -f "$dir/port" ]; then
      ports=("$(cat "$dir/port")")  # started again: the same port
    else
      for _ in $(seq 1 20); do
        ports+=($((20000 + RANDOM % 30000)))
      done
    fi
    for port in "${ports[@]}"; do
      if as_user "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
           -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$folder -c fsync=off -c max_connections=60" \
           start > /dev/null 2>&1; then
        echo "$port" > "$dir/port"
        echo "postgresql://zx840:$password@127.0.0.1:$port/postgres" > "$dir/url"
        cat "$dir/url"
        exit 0
      fi
    done
    echo "$0: the server did not start:" >&2
    tail -n 20 "$folder/server.log" >&2 || true
    exit 1
    ;;
  stop)
    stop_server
    ;;
  remove)
    stop_server
    if [ -f "$dir/datadir" ]; then
      rm -rf "$(cat "$dir/datadir")"
    fi
    rm -f "$dir/datadir" "$dir/port" "$dir/url"
    ;;
  *)
    echo "usage: $0 start|stop|remove DIR" >&2
    exit 2
    ;;
esac
