# Sourced by the scripts that run an engine's tests on servers of their own.
#
# split_wrapper [WRAPPER...] [-- OPTION...]: the words before "--" into the
# array server_wrapper, those after it into server_options.
split_wrapper() {
  server_wrapper=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    server_wrapper+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  server_options=("$@")
}
#
# logs_show_no_crash PATTERN WHAT LOG...: fails, after printing the lines,
# when any LOG holds a line that matches the extended regular expression
# PATTERN, the engine's signs of a crash; WHAT names them in the message.
logs_show_no_crash() {
  local pattern=$1 what=$2 log status=0
  shift 2
  for log in "$@"; do
    if grep -E "$pattern" "$log"; then
      echo "$log: $what (above)"
      status=1
    fi
  done
  return $status
}
