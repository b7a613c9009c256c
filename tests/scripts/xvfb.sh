# Sourced by the window checks. start_xvfb SCREEN starts a private X server
# (Xvfb picks a free display number), waits until it answers a client, and
# exports DISPLAY; its pid joins the caller's `pids`, its log is
# $work/xvfb.log. A server that writes its number but does not answer is
# replaced, up to three tries; returns 1 when none answered.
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
