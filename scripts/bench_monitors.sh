#!/usr/bin/env bash
# Pictures on every monitor, measured: one monitor beside two, at 1080p and at 4K.
# For each: the time from the start to a picture on every monitor (the median of
# RUNS), each process's peak resident size (the parent's, each monitor's slideshow's)
# and the run's total, over SECONDS of 24 MP photos changing every 2 s, and the CPU of
# the whole run while a picture stands.
#   scripts/bench_monitors.sh BRIGHTFOLIO XPROBE
# (xprobe: the window tests' probe, tests/x11/xprobe.cpp, built with the tests.)
set -u
BIN=$(readlink -f "$1")
XPROBE=$(readlink -f "$2")
RUNS=${BENCH_MONITOR_RUNS:-5}
SECONDS_RUN=${BENCH_MONITOR_SECONDS:-16}
work=$(mktemp -d)
XPID=""
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
say() { echo "bench: $*" >&2; }

# 24 MP photos with something at every centre.
mkdir -p "$work/photos"
for c in red green blue; do
  convert -size 6000x4000 "gradient:$c-yellow" -quality 85 "$work/photos/$c.jpg"
done
conf=$work/config/brightfolio
mkdir -p "$conf" "$work/run"; chmod 700 "$work/run"
{
  echo "[tovan]"; echo "ImgDir=$work/photos/"; echo "DelayOption=2"; echo "DelayFactor=5"
  for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" -lt 12 ] && echo -1 || echo ' 0')"; done
} >"$conf/tovan.INI"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy

start_x() {  # start_x W H MONITORS
  local out=$work/disp n=""
  : >"$out"
  Xvfb -displayfd 3 -screen 0 "$(($1 * $3))x${2}x24" -noreset -nolisten tcp 3>"$out" 2>/dev/null &
  XPID=$!
  for _ in $(seq 1 100); do read -r n <"$out" && [ -n "$n" ] && break; sleep 0.05; done
  export DISPLAY=":$n"
  if [ "$3" -gt 1 ]; then
    xrandr --output screen --primary 2>/dev/null
    xrandr --setmonitor m0 "$1/500x$2/280+0+0" screen >/dev/null 2>&1
    for k in $(seq 1 $(($3 - 1))); do
      xrandr --setmonitor "m$k" "$1/500x$2/280+$(($1 * k))+0" none >/dev/null 2>&1
    done
  fi
}
stop_x() { kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; XPID=""; }

# Starts the run (PID) and sets MS to the milliseconds until every monitor's centre
# shows something ("none" past 15 s).
launch() {  # launch W H MONITORS
  local pts=() t0 px
  for k in $(seq 0 $(($3 - 1))); do pts+=($(($1 * k + $1 / 2)) $(($2 / 2))); done
  t0=$(date +%s%3N)
  "$BIN" /s >/dev/null 2>&1 & PID=$!
  while [ $(( $(date +%s%3N) - t0 )) -lt 15000 ]; do
    px=$("$XPROBE" pixels "${pts[@]}" 2>/dev/null)
    if [ -n "$px" ] && ! grep -qE '000000|none' <<<"$px"; then MS=$(( $(date +%s%3N) - t0 )); return; fi
    sleep 0.01
  done
  MS=none
}
hwm() { awk '$1 == "VmHWM:" { printf "%.0f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

for size in ${BENCH_MONITOR_SIZES:-1920x1080 3840x2160}; do
  IFS=x read -r W H <<<"$size"
  for mons in 1 2; do
    start_x "$W" "$H" "$mons"
    times=()
    for r in $(seq 1 "$RUNS"); do
      launch "$W" "$H" "$mons"
      times+=("$MS")
      if [ "$r" -lt "$RUNS" ]; then kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; fi
    done
    med=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    sleep "$SECONDS_RUN"
    parent=$(hwm "$PID")
    kids=""; total=${parent:-0}
    for c in $(pgrep -P "$PID"); do
      m=$(hwm "$c"); kids="$kids ${m}"; total=$((total + m))
    done
    # CPU with one picture standing: a long display time, measured after the first.
    kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null
    sed -i 's/^DelayOption=.*/DelayOption=60/' "$conf/tovan.INI"
    "$BIN" /s >/dev/null 2>&1 & PID=$!
    sleep 6
    a=$(ticks "$PID"); for c in $(pgrep -P "$PID"); do a=$((a + $(ticks "$c"))); done
    sleep 10
    b=$(ticks "$PID"); for c in $(pgrep -P "$PID"); do b=$((b + $(ticks "$c"))); done
    cpu=$(awk -v a="$a" -v b="$b" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / 10 }')
    kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null
    sed -i 's/^DelayOption=.*/DelayOption=2/' "$conf/tovan.INI"
    stop_x
    if [ "$mons" = 1 ]; then
      printf 'monitors %-9s x1: launch to a picture %5s ms (runs: %s), peak RSS %s MB, CPU still %s %%\n' \
        "$size" "$med" "${times[*]}" "$parent" "$cpu"
    else
      printf 'monitors %-9s x2: launch to a picture on both %5s ms (runs: %s), peak RSS parent %s MB, slideshows%s MB, total %s MB, CPU still %s %%\n' \
        "$size" "$med" "${times[*]}" "$parent" "$kids" "$total" "$cpu"
    fi
  done
done
