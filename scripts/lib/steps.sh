# Sourced by the set-up and test scripts, so that none of them fails
# silently. Under it a script stops at the first command that fails and says
# on stderr which command that was, where, and with what status; `quietly`
# runs a command with its output kept aside and shows that output only when
# the command fails.
set -eEuo pipefail
steps_script=${0##*/}
trap 'steps_failed $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-$0}:$LINENO"' ERR

steps_failed() {
  if [ -n "${steps_reported:-}" ]; then
    steps_reported=
    return
  fi
  echo "$steps_script: failed with status $1 at $3: $2" >&2
}

# quietly COMMAND...: runs COMMAND with stdout and stderr in a temporary file;
# on failure says so, prints that file to stderr and returns COMMAND's status.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    {
      echo "$steps_script: failed with status $status: $*"
      sed 's/^/  /' "$log"
    } >&2
    steps_reported=1
  fi
  rm -f "$log"
  return "$status"
}
