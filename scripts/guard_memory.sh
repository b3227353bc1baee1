#!/usr/bin/env bash
# The guard's memory in a protected run, measured: at each screen size, bare and under
# each window manager, RUNS runs of 24 MP photos, each read twice, once the slideshow
# shows ("standing") and again once the password window has opened ("window"). For each:
# the guard's peak resident size (VmHWM), how its resident pages split (library and
# other file pages, shared with every process that maps them, against its own), its
# proportional share (Pss), and the slideshow's peak beside it. Then the medians, and
# the mappings that hold the most of the guard's pages in the last run.
#   scripts/guard_memory.sh BRIGHTFOLIO [RUNS]
# GUARD_MEMORY_SIZES (default "3840x2160 1920x1080"), GUARD_MEMORY_WMS ("none openbox",
# those installed), GUARD_MEMORY_PHOTOS (a folder of photos; made when unset).
set -u
BIN=$(readlink -f "$1")
RUNS=${2:-3}
SIZES=${GUARD_MEMORY_SIZES:-3840x2160 1920x1080}
WMS=${GUARD_MEMORY_WMS:-none openbox}
work=$(mktemp -d)
XPID="" WPID="" RUN=""
end_run() {
  local kid
  if [ -n "$RUN" ]; then
    for kid in $(pgrep -P "$RUN"); do kill -KILL "$kid" 2>/dev/null; done
    kill -KILL "$RUN" 2>/dev/null; wait "$RUN" 2>/dev/null
  fi
  [ -n "$WPID" ] && kill "$WPID" 2>/dev/null
  [ -n "$XPID" ] && { kill "$XPID" 2>/dev/null; wait "$XPID" 2>/dev/null; }
  RUN="" WPID="" XPID=""
}
cleanup() { end_run; rm -rf "$work"; }
trap cleanup EXIT
say() { echo "guard_memory: $*" >&2; }
wait_until() {  # wait_until COMMAND SECONDS
  local end=$((SECONDS + $2))
  until eval "$1"; do [ "$SECONDS" -ge "$end" ] && return 1; sleep 0.1; done
}

photos=${GUARD_MEMORY_PHOTOS:-}
if [ -z "$photos" ]; then
  photos=$work/photos
  mkdir -p "$photos"
  for c in red green blue; do convert -size 6000x4000 "gradient:$c-yellow" -quality 85 "$photos/$c.jpg"; done
fi
conf=$work/config/brightfolio
mkdir -p "$conf" "$work/run"; chmod 700 "$work/run"
{
  echo "[tovan]"; echo "ImgDir=$(readlink -f "$photos")/"; echo "DelayOption=2"; echo "DelayFactor=5"
  for slot in $(seq 0 24); do printf 'Se%03d=%s\n' "$slot" "$([ "$slot" = 0 ] && echo -1 || echo ' 0')"; done
} >"$conf/tovan.INI"
# The password "secret", protection on (as the window tests write it).
printf '\x00\x00\x00\x00\x00\x00\x06\x00\x1d\x0a\x01\x05\x04\x18\x01\x00' >"$conf/tovan.dat"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null; }
rollup() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null; }
mb() { awk -v k="${1:-0}" 'BEGIN { printf "%.1f", k / 1024 }'; }
# One reading: guard VmHWM, VmRSS, file pages, own (anonymous) pages, Pss; slideshow VmHWM.
reading() {  # reading GUARD SLIDESHOW
  echo "$(mb "$(status "$1" VmHWM)") $(mb "$(status "$1" VmRSS)") $(mb "$(status "$1" RssFile)")" \
    "$(mb "$(status "$1" RssAnon)") $(mb "$(rollup "$1" Pss)") $(mb "$(status "$2" VmHWM)")"
}

rows=$work/rows
: >"$rows"
for size in $SIZES; do
  for wm in $WMS; do
    [ "$wm" = none ] || command -v "$wm" >/dev/null || { say "no $wm: skipped"; continue; }
    for r in $(seq 1 "$RUNS"); do
      : >"$work/disp"
      Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$work/disp" 2>/dev/null &
      XPID=$!
      wait_until 'read -r n <"$work/disp" && [ -n "$n" ]' 10 || { say "no X server"; exit 1; }
      export DISPLAY=":$n"
      if [ "$wm" != none ]; then
        "$wm" >/dev/null 2>&1 & WPID=$!
        wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window' 10
      fi
      "$BIN" /s >"$work/out.txt" 2>&1 & RUN=$!
      guard=$RUN
      wait_until '[ "$(readlink "/proc/$guard/exe")" != "$BIN" ] && [ -n "$(pgrep -P "$guard")" ]' 20 \
        || { say "no protected run"; cat "$work/out.txt" >&2; exit 1; }
      sleep 4  # the first pictures shown, the guard settled
      show=$(pgrep -P "$guard" | head -n1)
      standing=$(reading "$guard" "$show")
      xdotool key shift
      wait_until 'xdotool search --name "Password Protection" >/dev/null 2>&1' 10 || say "no password window"
      sleep 2
      show=$(pgrep -P "$guard" | head -n1)
      window=$(reading "$guard" "$show")
      echo "$size $wm standing $standing" >>"$rows"
      echo "$size $wm window $window" >>"$rows"
      [ "$r" = "$RUNS" ] && awk '/^[0-9a-f]+-/ { name = NF >= 6 ? $6 : "[anonymous]" } /^Rss:/ { kb[name] += $2 }
        END { for (n in kb) printf "%8.1f MB  %s\n", kb[n] / 1024, n }' "/proc/$guard/smaps" \
        | sort -rn | head -n 14 >"$work/holders"
      end_run
    done
  done
done

echo "size wm when: guard VmHWM, RSS, of it file pages, own pages, Pss; slideshow VmHWM (MB)"
cat "$rows"
echo "medians over $RUNS runs:"
awk '{ k = $1 " " $2 " " $3; for (i = 4; i <= 9; i++) v[k, i, ++n[k, i]] = $i; keys[k] = 1 }
  END {
    for (k in keys) {
      line = k
      for (i = 4; i <= 9; i++) {
        m = n[k, i]
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[k, i, b] + 0 < v[k, i, a] + 0) { t = v[k, i, a]; v[k, i, a] = v[k, i, b]; v[k, i, b] = t }
        line = line " " v[k, i, int((m + 1) / 2)]
      }
      print line
    }
  }' "$rows" | sort
echo "the guard's largest holders (the last run, password window open):"
cat "$work/holders"
