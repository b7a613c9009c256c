# What the whole-program check scripts share. Source it first:
#   source "$(dirname "$0")/lib.sh"
#
#   skip REASON...              says why and exits 77 (ctest counts the check as skipped)
#   need_tools TOOL...          skips unless every tool is on PATH
#   need_programs FILE...       skips unless every file is a built program
#   make_work [PARENT]          $work: a new folder (in PARENT, else $TMPDIR or /tmp); on exit the
#                               steps given to at_exit run, every pid in $pids is stopped, and the
#                               folder goes
#   at_exit COMMAND             one more step for the exit, run before the pids are stopped
#   check DESCRIPTION EXPECTED ACTUAL   "ok" or "FAIL" with both values; counts $failures
#   check_run DESCRIPTION COMMAND...    the same for a command's success; shows its output on failure
#   finish                      exits 1 when a check failed, else says ok
#   wait_for FILE PATTERN [TENTHS]      until a line of FILE matches (default 100: 10 seconds)
#   wait_until TENTHS COMMAND...        runs COMMAND every tenth of a second until it succeeds
#   stop_pid PID                TERM, KILL after 5 seconds, and reaped
#   wait_pid PID TENTHS         PID's exit status once it ends; stopped and 124 when it runs longer
#   free_port                   a TCP port of 127.0.0.1 that nothing listens on just now
#   write_settings DIR NAME     DIR/settings.json as the window writes it (every required key)
#
# $scripts_dir is the folder of these scripts.

scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=()
failures=0
work=
exit_steps=()

skip() {
  echo "skipped: $*"
  exit 77
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

need_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || skip "no $program (not built)"
  done
}

# Errors are ignored here: a script under `set -e` still cleans up everything.
cleanup_work() {
  local step pid
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$work" ]; then rm -rf "$work" || true; fi
}

make_work() {
  work=$(mktemp -d -p "${1:-${TMPDIR:-/tmp}}")
  trap cleanup_work EXIT
}

at_exit() { exit_steps+=("$1"); }

check() {
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

check_run() {
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "ok   $what"
  else
    echo "FAIL $what"
    echo "$out" | sed 's/^/     /'
    failures=$((failures + 1))
  fi
}

finish() {
  if [ "$failures" -eq 0 ]; then
    echo ok
  else
    echo "$failures check(s) failed"
    exit 1
  fi
}

wait_until() {
  local tenths=$1 _
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

wait_for() { wait_until "${3:-100}" grep -q "$2" "$1" 2>/dev/null; }

stop_pid() {
  kill "$1" 2>/dev/null || true
  wait_until 50 eval "! kill -0 $1 2>/dev/null" || kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

wait_pid() {
  if wait_until "$2" eval "! kill -0 $1 2>/dev/null"; then
    wait "$1"
  else
    echo "pid $1 ($(tr '\0' ' ' </proc/"$1"/cmdline 2>/dev/null)) did not end" >&2
    stop_pid "$1"
    return 124
  fi
}

free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

write_settings() {
  mkdir -p "$1"
  printf '{\n  "device_name": "%s",\n  "qr_version": 10,\n  "fast_enabled": true,\n  "light_raised_cap": false,\n  "extra_excludes": []\n}\n' \
    "$2" >"$1/settings.json"
}
