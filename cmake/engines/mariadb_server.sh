# MariaDB servers for one run, started from a temporary directory and
# stopped when the script exits, also on failure. Sourced by the tests'
# run.sh, the case runner (run_cases.sh, which the SDK installs beside it)
# and bench/engines/mariadb.py; MARIADB_MODULE names the module,
# json_array_sort_mariadb.so unless MARIADB_FUNCTIONS names a script of the
# CREATE FUNCTION statements of another.
#
# Each server runs as the user mysql when the script runs as root (MariaDB
# refuses root), with its own data directory, a Unix socket $mdb_tmp/NAME/sock,
# a free TCP port on 127.0.0.1 (mdb_port NAME), its own tmpdir, a plugin
# directory that holds a copy of the module (and of Spider's), and the
# functions registered: those of MARIADB_FUNCTIONS, or CREATE FUNCTION
# json_array_sort ... SONAME. Without
# MARIADB_MODULE, a server has the system's plugin directory, where a
# package installed the module, and the function is not registered.
# MARIADB_UDF_MODULES, a list of modules of zelvora_add_udf(), adds them to
# the plugin directory; their functions are the caller's to register.

source "$(dirname "${BASH_SOURCE[0]}")/server_logs.sh"

mdb_tmp=$(mktemp -d "${TMPDIR:-/tmp}/json_array_sort_mdb.XXXXXX")
chmod 755 "$mdb_tmp"
mdb_servers=()
mdb_user=()
[ "$(id -u)" -ne 0 ] || mdb_user=(--user=mysql)

# The client on server NAME's socket, as root, in batch mode.
mdb_client() {
  local name=$1
  shift
  mariadb --no-defaults --socket="$mdb_tmp/$name/sock" --user=root "$@"
}

mdb_port() { cat "$mdb_tmp/$1/port"; }

stop_servers() {
  local name pid i
  for name in "${mdb_servers[@]}"; do
    pid=$(cat "$mdb_tmp/$name/pid" 2>/dev/null) || continue
    mariadb-admin --no-defaults --socket="$mdb_tmp/$name/sock" --user=root \
      shutdown 2>/dev/null || kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  mdb_servers=()
}
trap 'stop_servers; rm -rf "$mdb_tmp"' EXIT

# A TCP port on 127.0.0.1 that nothing listens on (tried at random, at most
# 100 times).
free_port() {
  local port i
  for ((i = 0; i < 100; i++)); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# start_server NAME [WRAPPER...] [-- OPTION...]: a new server NAME, run
# under WRAPPER (e.g. prlimit --as=BYTES, or taskset -c CPU), with each
# OPTION (--name=value) given to mariadbd. Waits at most 60 s for it.
start_server() {
  local name=$1 dir=$mdb_tmp/$1 wrapper=() options=() i
  local system_plugins=${MARIADB_SYSTEM_PLUGIN_DIR:-/usr/lib/mysql/plugin}
  local plugins=$system_plugins
  shift
  split_wrapper "$@"
  wrapper=("${server_wrapper[@]}")
  options=("${server_options[@]}")
  mkdir -p "$dir/tmp"
  if [ -n "${MARIADB_MODULE:-}${MARIADB_UDF_MODULES:-}" ]; then
    plugins=$dir/plugin
    mkdir -p "$plugins"
    [ -z "${MARIADB_MODULE:-}" ] || cp "$MARIADB_MODULE" "$plugins/"
    # shellcheck disable=SC2086 # a list of paths
    [ -z "${MARIADB_UDF_MODULES:-}" ] || cp $MARIADB_UDF_MODULES "$plugins/"
    cp "$system_plugins/ha_spider.so" "$plugins/" 2>/dev/null || true
  fi
  [ "$(id -u)" -ne 0 ] || chown -R mysql: "$dir"
  mariadb-install-db --no-defaults "${mdb_user[@]}" --datadir="$dir/data" \
    --tmpdir="$dir/tmp" --auth-root-authentication-method=normal --skip-test-db \
    --skip-name-resolve >"$dir/install.log" 2>&1 || {
    echo "mariadb-install-db failed for server $name:" >&2
    cat "$dir/install.log" >&2
    return 1
  }
  free_port >"$dir/port"
  "${wrapper[@]}" mariadbd --no-defaults "${mdb_user[@]}" \
    --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$dir/sock" \
    --pid-file="$dir/pid" \
    --port="$(mdb_port "$name")" --bind-address=127.0.0.1 \
    --skip-name-resolve --plugin-dir="$plugins" --log-error="$dir/error.log" \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=0 --skip-log-bin \
    --performance-schema=off --max-allowed-packet=1G "${options[@]}" \
    >"$dir/stderr.log" 2>&1 &
  mdb_servers+=("$name")
  for ((i = 0; i < 600; i++)); do
    mdb_client "$name" -e 'SELECT 1' >/dev/null 2>&1 && break
    if ! kill -0 $! 2>/dev/null; then
      echo "server $name did not start:" >&2
      cat "$dir/error.log" >&2
      return 1
    fi
    sleep 0.1
  done
  mdb_client "$name" -e "CREATE DATABASE json_array_sort_test;"
  if [ -n "${MARIADB_FUNCTIONS:-}" ]; then
    mdb_client "$name" json_array_sort_test <"$MARIADB_FUNCTIONS"
  elif [ -n "${MARIADB_MODULE:-}" ]; then
    mdb_client "$name" -e "CREATE FUNCTION
      json_array_sort RETURNS STRING SONAME '$(basename "$MARIADB_MODULE")';"
  fi
}

# Fails when a server's log shows a crash or a failed assertion.
check_logs() {
  local name logs=()
  for name in "${mdb_servers[@]}"; do logs+=("$mdb_tmp/$name/error.log"); done
  logs_show_no_crash 'got signal|Assertion|crashed|mysqld_stack_trace|Out of memory' \
    "the server crashed" "${logs[@]}"
}
