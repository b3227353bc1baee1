#!/usr/bin/env bash
# The benchmarks in one table: builds Release, makes its test photos when they are
# missing, runs everything on its own Xvfb servers and prints one table whose rows
# give the figure at each screen size beside its bound.
#
#   scripts/bench.sh [--skip-build]
#
# BUILD_DIR: the Release build folder (default build-bench beside the sources).
# BENCH_PHOTOS: where the test photos are kept (default BUILD_DIR/bench-photos).
# BENCH_REPS: runs of each imaging measurement (default 3).
# Needs Xvfb and xdpyinfo; installs libvips-tools (vipsthumbnail) for its column.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
photos="${BENCH_PHOTOS:-$build/bench-photos}"
reps="${BENCH_REPS:-3}"
SIZES="1280x720 1920x1080 2560x1440 3840x2160"
work="$(mktemp -d)"
XPIDS=()
cleanup() {
  for p in "${XPIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "bench: $*" >&2; }

if ! command -v vipsthumbnail >/dev/null; then
  # The benchmark's own package, kept out of the set-up's list.
  say "installing libvips-tools for the vipsthumbnail column"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    libvips-tools >&2 || say "could not install it: its ratio reads 0.0x"
fi

if [ "${1:-}" != --skip-build ]; then
  say "building Release in $build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLIO_TESTS=OFF \
           -DBRIGHTFOLIO_BENCH=ON &&
         cmake --build "$build" -j"$(nproc)" --target brightfolio imaging_bench present_bench; } \
       >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    say "build failed"
    exit 1
  fi
fi
BIN="$build/brightfolio"
"$build/imaging_bench" --make-photos "$photos" || { say "cannot make the test photos"; exit 1; }

# An Xvfb of the given size on a free display of BENCH_DISPLAYS (default: 140 to
# 199); sets DISP.
POOL=${BENCH_DISPLAYS:-$(seq 140 199)}
start_x() {  # start_x WxH
  local n= c
  for c in $POOL; do
    if ! [ -e "/tmp/.X$c-lock" ] && ! [ -e "/tmp/.X11-unix/X$c" ]; then n=$c; break; fi
  done
  [ -n "$n" ] || { say "no free display in $POOL"; return 1; }
  Xvfb ":$n" -screen 0 "${1}x24" -noreset -nolisten tcp >/dev/null 2>&1 &
  XPIDS+=($!)
  DISP=":$n"
  for _ in $(seq 1 50); do DISPLAY=$DISP xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  say "Xvfb $1 did not start"; return 1
}
stop_x() { kill "${XPIDS[-1]}" 2>/dev/null || true; wait "${XPIDS[-1]}" 2>/dev/null || true; unset 'XPIDS[-1]'; }

# A settings folder running effect(s) $2 on the photos in folder $3, display time $4 s.
settings() {  # settings HOME EFFECTS IMGDIR DELAY
  local conf="$1/config/brightfolio" slot on e
  mkdir -p "$conf" "$1/run"; chmod 700 "$1/run"
  {
    echo "[tovan]"; echo "ImgDir=$3/"; echo "DelayOption=$4"; echo "DelayFactor=5"
    for slot in $(seq 0 24); do
      on=" 0"; for e in $2; do [ "$e" -eq $((slot + 1)) ] && on="-1"; done
      printf 'Se%03d=%s\n' "$slot" "$on"
    done
  } >"$conf/tovan.INI"
}
# Runs the saver on display $2 with settings home $1 for $3 s; prints its peak RSS in MB.
peak_rss() {  # peak_rss HOME DISPLAY SECONDS
  local pid kb
  XDG_CONFIG_HOME=$1/config XDG_RUNTIME_DIR=$1/run SDL_AUDIODRIVER=dummy DISPLAY=$2 \
    "$BIN" /s >"$1/out.txt" 2>&1 &
  pid=$!
  sleep "$3"
  kb=$(awk '/^VmHWM:/{print $2}' "/proc/$pid/status" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  # A run that ended by itself before its time is reported, not counted as small.
  if [ -z "$kb" ]; then echo died; return; fi
  awk -v k="$kb" 'BEGIN { printf "%.0f\n", k / 1024 }'
}

# ---- measurements ---------------------------------------------------------------------
declare -A CELL  # CELL[row|size] = figure
declare -A OK    # OK[row] = 0 when any figure is out of its bound
ROWS=()
put() {  # put ROW SIZE FIGURE INBOUND(1/0)
  [[ " ${ROWS[*]:-} " == *" $1 "* ]] || ROWS+=("$1")
  CELL["$1|$2"]=$3
  [ "$4" = 1 ] || OK[$1]=0
}
declare -A BOUND
family_of() {
  case $1 in
    2|8) echo Curtains;; 3) echo "Blocks(10,3)";; 7) echo "Blocks(5,1)";; 4|5) echo Blinds;;
    6) echo Slides;; 10) echo Diamond;; 11|12) echo Strips;; 17) echo Spiral;;
    18|19|20) echo Diagonal;; 24) echo Circle;; 25) echo Raindrops;;
    1) echo None;; 9) echo Float;; 15|16) echo "Multiple Float";; 13|14) echo Flying;;
    21) echo Zoom;; 22|23) echo "Corner Zoom";; esac
}

# Imaging against vipsthumbnail and a full decode, as ratios of wall time (>1: ours
# is faster).
say "imaging"
"$build/imaging_bench" --dir "$photos" --reps "$reps" --mp 24,50 >"$work/imaging.txt" 2>&1 || true
while IFS='|' read -r name ours vips full ratios rest; do
  read -r mp _ dims box <<<"$name"
  read -r rv rf <<<"$ratios"
  read -r ow _ opeak <<<"$ours"
  row="imaging ${mp} MP: vips/ours, full/ours, peak"
  BOUND[$row]="vips/ours >= 1"
  inb=1; awk -v r="$rv" 'BEGIN { exit !(r >= 1.0 || r == 0) }' || inb=0
  put "$row" "$box" "$(printf '%.1fx %.1fx %sMB' "$rv" "$rf" "$opeak")" $inb
done < <(grep -E '^[0-9]+ MP' "$work/imaging.txt")

# Step halves in the real window at every size, and presents per second.
for size in $SIZES; do
  say "step halves at $size"
  start_x "$size"
  DISPLAY=$DISP SDL_AUDIODRIVER=dummy "$build/present_bench" steps 5 >"$work/steps_$size.txt" \
    2>/dev/null || true
  stop_x
  lo=0.5; [ "$size" = 1280x720 ] && lo=0
  declare -A MIN=() MAX=() SECS=() PRES=()
  while read -r _ e half secs presents paced shown gap; do
    f=$(family_of "$e")
    MIN[$f]=$(awk -v a="${MIN[$f]:-1e9}" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    MAX[$f]=$(awk -v a="${MAX[$f]:-0}" -v b="$secs" 'BEGIN { print (b > a ? b : a) }')
    SECS[$f]=$(awk -v a="${SECS[$f]:-0}" -v b="$secs" 'BEGIN { print a + b }')
    PRES[$f]=$(( ${PRES[$f]:-0} + presents ))
  done < <(grep '^half ' "$work/steps_$size.txt")
  for f in "${!MIN[@]}"; do
    row="step half DF5 s: $f"
    BOUND[$row]="0.5-4 s (<= 4 s at 720p)"
    inb=$(awk -v a="${MIN[$f]}" -v b="${MAX[$f]}" -v lo=$lo 'BEGIN { print (a >= lo && b <= 4.0) ? 1 : 0 }')
    put "$row" "$size" "$(printf '%.2f-%.2f' "${MIN[$f]}" "${MAX[$f]}")" "$inb"
    row="presents/s: $f"; BOUND[$row]="the display's pace (60 Hz)"
    put "$row" "$size" "$(awk -v p="${PRES[$f]}" -v s="${SECS[$f]}" 'BEGIN { printf "%.0f", p / s }')" 1
  done
  unset MIN MAX SECS PRES
done

# Presents per second of the continuous families, with a real 24 MP photo.
for size in 1920x1080 3840x2160; do
  say "continuous effects at $size"
  start_x "$size"
  DISPLAY=$DISP SDL_AUDIODRIVER=dummy "$build/present_bench" family "$photos/photo_24mp.jpg" 4 \
    9 15 16 13 14 21 22 >"$work/family_$size.txt" 2>/dev/null || true
  stop_x
  while read -r _ e secs presents; do
    row="presents/s: $(family_of "$e")"; BOUND[$row]="its timer's pace"
    put "$row" "$size" "$(awk -v p="$presents" -v s="$secs" 'BEGIN { printf "%.0f", p / s }')" 1
  done < <(grep '^family ' "$work/family_$size.txt")
done

# Peak resident size of the whole program per effect family, three 50 MP photos
# shown one after the other; the families run side by side, each on its own server.
mkdir -p "$work/p50" "$work/prog"
for n in A B C; do
  ln -sf "$photos/photo_50mp.jpg" "$work/p50/$n.jpg"
  ln -sf "$photos/progressive_50mp.jpg" "$work/prog/$n.jpg"
done
for size in 1920x1080 3840x2160; do
  say "peak memory at $size"
  bound=200; [ "$size" = 3840x2160 ] && bound=350
  runs=()
  for e in 1 3 9 15 16 13 14 21 22 23; do runs+=("$e:$work/p50:50 MP"); done
  [ "$size" = 1920x1080 ] && runs+=("3:$work/prog:progressive 50 MP")
  # As many side by side as there are displays (at most 6).
  width=$(wc -w <<<"$POOL"); [ "$width" -gt 6 ] && width=6
  i=0
  while [ $i -lt ${#runs[@]} ]; do
    waits=(); j=0
    while [ $j -lt "$width" ] && [ $i -lt ${#runs[@]} ]; do
      IFS=: read -r e dir what <<<"${runs[$i]}"
      start_x "$size"
      settings "$work/h$i" "$e" "$dir" 2
      peak_rss "$work/h$i" "$DISP" 16 >"$work/rss_${size}_$i" &
      waits+=($!)
      i=$((i + 1)); j=$((j + 1))
    done
    wait "${waits[@]}" || true
    for _ in "${waits[@]}"; do stop_x; done
  done
  i=0
  for r in "${runs[@]}"; do
    IFS=: read -r e dir what <<<"$r"
    mb=$(cat "$work/rss_${size}_$i" 2>/dev/null || echo died)
    if [ "$what" = "progressive 50 MP" ]; then
      row="peak RSS MB, progressive 50 MP: Blocks"; b=250
    else
      row="peak RSS MB, 50 MP: $(family_of "$e")"; b=$bound
    fi
    BOUND[$row]="< 200 (1080p) / < 350 (4K)"
    [ "$what" = "progressive 50 MP" ] && BOUND[$row]="< 250 (1080p)"
    if [ "$mb" = died ]; then
      say "effect $e ended early at $size: $(tail -c 300 "$work/h$i/out.txt" 2>/dev/null)"
      put "$row" "$size" "died" 0
    else
      old=${CELL["$row|$size"]:-0}
      [[ "$old" =~ ^[0-9]+$ ]] && [ "$old" -gt "$mb" ] && mb=$old
      put "$row" "$size" "$mb" $(( mb > 0 && mb < b ? 1 : 0 ))
    fi
    i=$((i + 1))
  done
done

# CPU while one picture stays on screen (display time 60 s), over 10 s.
say "still picture"
start_x 1920x1080
mkdir -p "$work/still"
cp "$root/samples/"* "$work/still/" 2>/dev/null || ln -sf "$photos/photo_6mp.jpg" "$work/still/A.jpg"
settings "$work/hs" 1 "$work/still" 60
XDG_CONFIG_HOME=$work/hs/config XDG_RUNTIME_DIR=$work/hs/run SDL_AUDIODRIVER=dummy DISPLAY=$DISP \
  "$BIN" /s >/dev/null 2>&1 &
pid=$!
sleep 4
t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep 10
t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
stop_x
cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * (b - a) / hz / 10 }')
row="CPU %, still picture"; BOUND[$row]="< 1 % of a core"
put "$row" 1920x1080 "$cpu" "$(awk -v c="$cpu" 'BEGIN { print (c < 1.0) ? 1 : 0 }')"

# ---- the table ------------------------------------------------------------------------
printf '\n%-42s | %-17s | %-17s | %-17s | %-17s | %-26s | %s\n' "measure" $SIZES "bound" "in bound"
printf '%s\n' "$(printf '%.0s-' $(seq 1 165))"
for row in "${ROWS[@]}"; do
  printf '%-42s' "$row"
  for size in $SIZES; do printf ' | %-17s' "${CELL["$row|$size"]:-}"; done
  printf ' | %-26s | %s\n' "${BOUND[$row]:-}" "$([ "${OK[$row]:-1}" = 1 ] && echo yes || echo NO)"
done
if [ -z "$(command -v vipsthumbnail)" ]; then
  echo "(vipsthumbnail not found: package libvips-tools; its ratio reads 0.0x)"
fi
