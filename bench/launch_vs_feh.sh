#!/usr/bin/env bash
# Launch to a picture fully on screen beside feh's, taken in turns, and what a picture
# standing holds: for each screen size, RUNS launches of the program (/s, effect None)
# and of `feh -F --hide-pointer` on one picture and on a folder of ten, alternated;
# prints each median in seconds and the ratio, then VmRSS after the picture stood
# STAND seconds (median of three each).
#
#   bench/launch_vs_feh.sh BUILD PICTURE [RUNS] [SIZES]
#     BUILD    a build folder holding brightfolio and picture_on_screen_bench
#     PICTURE  a JPEG (e.g. a 2560x1600 wallpaper)
#     RUNS     launches of each per cell (default 9); SIZES default "1920x1080 3840x2160"
# Environment: STAND (seconds, default 12), SKIP_RSS=1 to leave the memory out,
# BIN to measure another program build than BUILD's, BEFORE=PROGRAM to take a second
# build (e.g. the unchanged one) in the same turns, on an X server of its own of the
# same size: a bus one of them starts for its display would be found by the other.
set -euo pipefail
build=$(cd "$1" && pwd)
picture=$(readlink -f "$2")
runs=${3:-9}
sizes=${4:-1920x1080 3840x2160}
stand=${STAND:-12}
BIN=${BIN:-$build/brightfolio}
work=$(mktemp -d /tmp/launch_vs_feh.XXXXXX)
XPIDS=()
cleanup() { for p in "${XPIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_x() {  # start_x WxH: sets DISP
  rm -f "$work/dispno"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -noreset -nolisten tcp 3>"$work/dispno" 2>/dev/null &
  XPIDS+=($!)
  local n=""
  for _ in $(seq 1 100); do read -r n <"$work/dispno" 2>/dev/null && [ -n "$n" ] && break; sleep 0.05; done
  DISP=":$n"
}
stop_x() { for p in "${XPIDS[@]:-}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; XPIDS=(); }
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "none") }'; }

mkdir -p "$work/one" "$work/ten"
ln -s "$picture" "$work/one/A.jpg"
for n in 0 1 2 3 4 5 6 7 8 9; do ln -s "$picture" "$work/ten/P$n.jpg"; done
settings() {  # settings HOME FOLDER
  mkdir -p "$1/config/brightfolio" "$1/run"; chmod 700 "$1/run"
  {
    echo "[tovan]"; echo "ImgDir=$2/"; echo "DelayOption=8"; echo "DelayFactor=5"
    for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" = 0 ] && echo -1 || echo ' 0')"; done
  } >"$1/config/brightfolio/tovan.INI"
}
settings "$work/h1" "$work/one"
settings "$work/h10" "$work/ten"
read -r PW PH <<<"$(identify -format '%w %h' "$picture")"
# The five points lie where the picture stands: fitted when larger than the screen,
# at its own size when not.
shown() { { DISPLAY=$DISP "$build/picture_on_screen_bench" "$PW" "$PH" "$@" 2>/dev/null || true; } | awk '/^shown/ { print $2 }'; }
rss() {  # rss COMMAND...: VmRSS in MB after $stand s
  "$@" >/dev/null 2>&1 &
  local pid=$! kb
  sleep "$stand"
  kb=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  awk -v k="$kb" 'BEGIN { printf "%.1f\n", k / 1024 }'
}

for size in $sizes; do
  DISPB=
  if [ -n "${BEFORE:-}" ]; then start_x "$size"; DISPB=$DISP; fi
  start_x "$size"
  for what in one ten; do
    home=$work/h1; [ "$what" = ten ] && home=$work/h10
    o=""; f=""; b=""
    for _ in $(seq 1 "$runs"); do
      o="$o $(shown env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=dummy "$BIN" /s)"
      f="$f $(shown env -u DBUS_SESSION_BUS_ADDRESS feh -F --hide-pointer "$work/$what")"
      [ -n "${BEFORE:-}" ] && b="$b $(DISP=$DISPB shown env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=dummy "$BEFORE" /s)"
    done
    mo=$(median <<<"$o"); mf=$(median <<<"$f")
    echo "launch $size $what: ours $mo feh $mf ratio $(awk -v o="$mo" -v f="$mf" 'BEGIN { printf "%.2f", o / f }')"
    echo "  ours:$o"
    echo "  feh: $f"
    if [ -n "${BEFORE:-}" ]; then
      mb=$(median <<<"$b")
      echo "  before: $mb ratio $(awk -v o="$mb" -v f="$mf" 'BEGIN { printf "%.2f", o / f }'):$b"
    fi
  done
  if [ "${SKIP_RSS:-0}" != 1 ]; then
    o=""; f=""; b=""
    for _ in 1 2 3; do
      o="$o $(DISPLAY=$DISP rss env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$work/h1/config" \
        XDG_RUNTIME_DIR="$work/h1/run" SDL_AUDIODRIVER=dummy "$BIN" /s)"
      f="$f $(DISPLAY=$DISP rss feh -F --hide-pointer "$work/one/A.jpg")"
    done
    [ -n "${BEFORE:-}" ] && for _ in 1 2 3; do
      b="$b $(DISPLAY=$DISPB rss env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$work/h1/config" \
        XDG_RUNTIME_DIR="$work/h1/run" SDL_AUDIODRIVER=dummy "$BEFORE" /s)"
    done
    [ -n "${BEFORE:-}" ] && echo "standing $size VmRSS MB before: $(median <<<"$b") ($b)"
    mo=$(median <<<"$o"); mf=$(median <<<"$f")
    echo "standing $size VmRSS MB: ours $mo feh $mf ratio $(awk -v o="$mo" -v f="$mf" 'BEGIN { printf "%.2f", o / f }')  (ours:$o; feh:$f)"
  fi
  stop_x
done
