# PostgreSQL servers for one run, started from a temporary directory and
# stopped when the script exits, also on failure. Sourced by the tests'
# run.sh, the case runner (run_cases.sh, which the SDK installs beside it)
# and bench/engines/postgresql.py; PG_BINDIR names the server's programs
# (pg_config --bindir).
#
# Each server runs as the user postgres when the script runs as root
# (PostgreSQL refuses root), trusts its local users, and listens on a Unix
# socket in its own directory, $pg_tmp/NAME, with port 5432, and on no TCP
# port.

source "$(dirname "${BASH_SOURCE[0]}")/server_logs.sh"

pg_tmp=$(mktemp -d "${TMPDIR:-/tmp}/json_array_sort_pg.XXXXXX")
chmod 755 "$pg_tmp"
pg_servers=()

# Runs a command as the servers' user, from a directory it may enter.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$pg_tmp" && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

stop_servers() {
  local name data
  for name in "${pg_servers[@]}"; do
    data=$pg_tmp/$name/data
    as_server_user "$PG_BINDIR/pg_ctl" -D "$data" -m fast -s stop ||
      as_server_user "$PG_BINDIR/pg_ctl" -D "$data" -m immediate -s stop ||
      true
  done
  pg_servers=()
}
trap 'stop_servers; rm -rf "$pg_tmp"' EXIT

# start_server NAME [WRAPPER...] [-- SETTING...]: a new server NAME, whose
# pg_ctl runs under WRAPPER (e.g. prlimit --as=BYTES, or taskset -c CPU, so
# that every process of the server inherits it), with each SETTING
# (name=value) given to postgres.
start_server() {
  local name=$1 dir=$pg_tmp/$1 wrapper=() settings="" setting
  shift
  split_wrapper "$@"
  wrapper=("${server_wrapper[@]}")
  for setting in "${server_options[@]}"; do settings+=" -c $setting"; done
  mkdir "$dir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
  as_server_user "$PG_BINDIR/initdb" -D "$dir/data" -U postgres \
    --auth=trust --no-locale --encoding=UTF8 --no-sync >"$dir/initdb.log"
  as_server_user "${wrapper[@]}" "$PG_BINDIR/pg_ctl" -D "$dir/data" \
    -l "$dir/log" -w -s \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 -c fsync=off$settings" \
    start
  pg_servers+=("$name")
}

# Fails when a server's log shows a backend that crashed.
check_logs() {
  local name logs=()
  for name in "${pg_servers[@]}"; do logs+=("$pg_tmp/$name/log"); done
  logs_show_no_crash 'terminated by signal|exited with exit code|PANIC|TRAP:' \
    "a backend crashed" "${logs[@]}"
}
