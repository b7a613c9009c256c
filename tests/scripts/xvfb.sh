# Sourced by the window checks. start_xvfb SCREEN starts a private X server
# (Xvfb picks a free display number), waits until it answers a client, and
# exports DISPLAY; its pid joins the caller's `pids`, its log is
# $work/xvfb.log. A server that writes its number but does not answer is
# replaced, up to three tries; returns 1 when none answered.
# find_window PID [TENTHS] [TITLE] prints the id of the process's window once
# it shows (default 300 tenths, title "Glintpost"); returns 1 when the process
# ends or the time is up first.
start_xvfb() {
  local pid
  for _ in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pid=$!
    for _ in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$work/display" ]; then
      export DISPLAY=":$(head -1 "$work/display")"
      for _ in $(seq 50); do
        if xdotool getdisplaygeometry >/dev/null 2>&1; then
          pids+=("$pid")
          return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 1
}

find_window() {
  local id="" _
  for _ in $(seq "${2:-300}"); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name "^${3:-Glintpost}\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
