#!/usr/bin/env bash
# Peak resident size of the whole saver showing one hostile picture on a 1920x1080
# screen: each file alone in the picture folder, the saver started with /s on its own
# Xvfb, VmHWM read from /proc once the picture is up or "Can not display" is open (or
# after SECONDS), then SIGTERM. Prints a line per file. Asserts nothing.
#
#   bench/hostile_saver_rss.sh BRIGHTFOLIO XPROBE DISPLAY_NUMBER [SECONDS] FILE...
set -euo pipefail
BIN=$1 XPROBE=$2 NUM=$3
shift 3
WAIT=6
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then WAIT=$1; shift; fi
TMP=$(mktemp -d)
Xvfb ":$NUM" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true; rm -rf "$TMP"' EXIT
export DISPLAY=":$NUM" XDG_CONFIG_HOME=$TMP/config XDG_RUNTIME_DIR=$TMP/run SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_CONFIG_HOME/brightfolio" "$XDG_RUNTIME_DIR" "$TMP/images"
chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 1 50); do "$XPROBE" mapped-windows >/dev/null 2>&1 && break; sleep 0.1; done
{
  echo "[tovan]"
  echo "ImgDir=$TMP/images/"
  echo "DelayOption=60"
  for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" = 0 ] && echo -1 || echo ' 0')"; done
} > "$XDG_CONFIG_HOME/brightfolio/tovan.INI"
printf '%-20s %8s %8s  %s\n' file bytes "peak MB" "outcome"
for f in "$@"; do
  rm -f "$TMP"/images/*
  cp "$f" "$TMP/images/"
  "$BIN" /s >"$TMP/saver.log" 2>&1 &
  pid=$!
  outcome="shown (no message within ${WAIT} s)"
  for _ in $(seq 1 $((WAIT * 10))); do
    if "$XPROBE" mapped-windows 2>/dev/null | awk '$NF == "Brightfolio" && $2 != "1920x1080+0+0"' | grep -q .; then
      outcome="message box (Can not display)"
      break
    fi
    sleep 0.1
  done
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || tail -n 3 "$TMP/saver.log" >&2
  printf '%-20s %8s %8.1f  %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(echo "$hwm / 1024" | bc -l)" "$outcome"
done
