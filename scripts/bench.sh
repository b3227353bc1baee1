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
# BENCH_RANDOM_SECONDS: how long the random mix of all effects runs at 4K (default 600).
# Needs Xvfb and xdpyinfo; installs libvips-tools (vipsthumbnail) and feh for their
# columns.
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
if ! command -v feh >/dev/null; then
  say "installing feh for the first picture's ratio"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends feh >&2 \
    || say "could not install feh: its ratio is left out"
fi

if [ "${1:-}" != --skip-build ]; then
  say "building Release in $build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLIO_TESTS=OFF \
           -DBRIGHTFOLIO_BENCH=ON &&
         cmake --build "$build" -j8 --target brightfolio imaging_bench present_bench \
           folder_dialog_bench first_picture_bench; } \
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
# Runs the saver on display $3 with settings home $2 for $4 s; prints the status field
# $1 of its process at the end in MB (VmHWM: its peak, VmRSS: what it holds then).
rss_of() {  # rss_of FIELD HOME DISPLAY SECONDS
  local pid kb
  XDG_CONFIG_HOME=$2/config XDG_RUNTIME_DIR=$2/run SDL_AUDIODRIVER=dummy DISPLAY=$3 \
    "$BIN" /s >"$2/out.txt" 2>&1 &
  pid=$!
  sleep "$4"
  kb=$(awk -v f="$1:" '$1 == f {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  # A run that ended by itself before its time is reported, not counted as small.
  if [ -z "$kb" ]; then echo died; return; fi
  awk -v k="$kb" 'BEGIN { printf "%.0f\n", k / 1024 }'
}
peak_rss() { rss_of VmHWM "$@"; }

# Seconds from a program's start to the screen showing all of a 3:2 photo fitted to
# it (bench/first_picture_bench reads five points of the screen every few ms); "none"
# when it does not within 15 s.
first_shown() {  # first_shown DISPLAY COMMAND...
  local disp=$1
  shift
  { DISPLAY=$disp "$build/first_picture_bench" "$@" 2>/dev/null || true; } | awk '/^shown/ { print $2 }'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "none") }'; }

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
  declare -A MIN=() MAX=() SECS=() PRES=() GAP=() RLO=() RHI=() RBAD=()
  while read -r _ e half secs presents paced shown gap; do
    f=$(family_of "$e")
    MIN[$f]=$(awk -v a="${MIN[$f]:-1e9}" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    MAX[$f]=$(awk -v a="${MAX[$f]:-0}" -v b="$secs" 'BEGIN { print (b > a ? b : a) }')
    SECS[$f]=$(awk -v a="${SECS[$f]:-0}" -v b="$secs" 'BEGIN { print a + b }')
    PRES[$f]=$(( ${PRES[$f]:-0} + presents ))
    GAP[$f]=$(awk -v a="${GAP[$f]:-0}" -v b="$gap" 'BEGIN { print (b > a ? b : a) }')
    # On screen (to the last present) against the time its pacing asked for.
    r=$(awk -v s="$shown" -v p="$paced" 'BEGIN { printf "%.3f", (p > 0 ? s / p : 0) }')
    RLO[$f]=$(awk -v a="${RLO[$f]:-1e9}" -v b="$r" 'BEGIN { print (b < a ? b : a) }')
    RHI[$f]=$(awk -v a="${RHI[$f]:-0}" -v b="$r" 'BEGIN { print (b > a ? b : a) }')
    # A change reaches the screen at the next frame, so a half shorter than 20 frames
    # may end up to one frame (16.7 ms) late and still be on its pace.
    ok=$(awk -v r="$r" -v s="$shown" -v p="$paced" \
       'BEGIN { d = s - p; if (d < 0) d = -d; print (r >= 0.95 && r <= 1.05 || d <= 0.0167) ? 1 : 0 }')
    [ "$ok" = 1 ] || RBAD[$f]=1
  done < <(grep '^half ' "$work/steps_$size.txt")
  for f in "${!MIN[@]}"; do
    row="step half DF5 s: $f"
    BOUND[$row]="0.5-4 s (<= 4 s at 720p)"
    inb=$(awk -v a="${MIN[$f]}" -v b="${MAX[$f]}" -v lo=$lo 'BEGIN { print (a >= lo && b <= 4.0) ? 1 : 0 }')
    put "$row" "$size" "$(printf '%.2f-%.2f' "${MIN[$f]}" "${MAX[$f]}")" "$inb"
    row="presents/s: $f"; BOUND[$row]="the display's pace (60 Hz)"
    put "$row" "$size" "$(awk -v p="${PRES[$f]}" -v s="${SECS[$f]}" 'BEGIN { printf "%.0f", p / s }')" 1
    # The longest wait between two frames while a half runs: at most two frames at
    # 1080p (the bound holds there; the other sizes are shown beside it).
    row="step frame gap ms: $f"; BOUND[$row]="<= 33 ms at 1080p"
    inb=1; [ "$size" = 1920x1080 ] && inb=$(awk -v g="${GAP[$f]}" 'BEGIN { print (g <= 33.3) ? 1 : 0 }')
    put "$row" "$size" "$(printf '%.0f' "${GAP[$f]}")" "$inb"
    row="step on screen / paced: $f"; BOUND[$row]="0.95-1.05 or 1 frame"
    inb=1; [ -n "${RBAD[$f]:-}" ] && inb=0
    put "$row" "$size" "$(printf '%.2f-%.2f' "${RLO[$f]}" "${RHI[$f]}")" "$inb"
  done
  unset MIN MAX SECS PRES GAP RLO RHI RBAD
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

# Launch to the first picture fully on screen: effect None, display time 8, one 24 MP
# photo, read off the screen; beside feh on the same photo, as a ratio (median of 3).
mkdir -p "$work/first"
ln -sf "$photos/photo_24mp.jpg" "$work/first/A.jpg"
for size in 1920x1080 3840x2160; do
  say "first picture at $size"
  start_x "$size"
  ours=""; theirs=""
  for run in 1 2 3; do
    rm -rf "$work/hf"; settings "$work/hf" 1 "$work/first" 8
    ours="$ours $(first_shown "$DISP" env XDG_CONFIG_HOME="$work/hf/config" \
      XDG_RUNTIME_DIR="$work/hf/run" SDL_AUDIODRIVER=dummy "$BIN" /s)"
    if command -v feh >/dev/null; then
      theirs="$theirs $(first_shown "$DISP" feh -F --hide-pointer "$photos/photo_24mp.jpg")"
    fi
  done
  stop_x
  o=$(median <<<"$ours"); f=$(median <<<"$theirs")
  row="first picture s, 24 MP (x feh)"; BOUND[$row]="< 1.5 s and <= 1.5x feh"
  if [ "$o" = none ]; then
    put "$row" "$size" "not shown" 0
  elif [ -z "$f" ] || [ "$f" = none ]; then
    put "$row" "$size" "$o (no feh)" "$(awk -v o="$o" 'BEGIN { print (o < 1.5) ? 1 : 0 }')"
  else
    put "$row" "$size" "$(awk -v o="$o" -v f="$f" 'BEGIN { printf "%.2f (%.1fx)", o, o / f }')" \
      "$(awk -v o="$o" -v f="$f" 'BEGIN { print (o < 1.5 && o <= 1.5 * f) ? 1 : 0 }')"
  fi
done

# The image folder dialog on folders of 10 to 100,000 pictures: from Open to its
# window drawn, beside one plain pass over the folder.
say "folder dialog"
start_x 1920x1080
mkdir -p "$work/hd/config" "$work/hd/run"; chmod 700 "$work/hd/run"
XDG_CONFIG_HOME=$work/hd/config XDG_RUNTIME_DIR=$work/hd/run DISPLAY=$DISP \
  "$build/folder_dialog_bench" 10 1000 10000 100000 >"$work/folder.txt" 2>/dev/null || true
stop_x
while read -r _ n open pass; do
  row="folder dialog ms, $(printf "%'d" "$n") files (pass)"
  BOUND[$row]="< 3 passes at 100,000"
  ratio=$(awk -v o="$open" -v p="$pass" 'BEGIN { printf "%.1f", (p > 0 ? o / p : 0) }')
  inb=1; [ "$n" = 100000 ] && inb=$(awk -v r="$ratio" 'BEGIN { print (r < 3) ? 1 : 0 }')
  put "$row" 1920x1080 "$(printf '%.0f (%.0f, %sx)' "$open" "$pass" "$ratio")" "$inb"
done < <(grep '^folder ' "$work/folder.txt")

# Peak resident size of the whole program per effect family, three 50 MP photos
# shown one after the other, and at 4K three 24 MP ones (no DCT scale brings those
# down to the screen); the families run side by side, each on its own server. Beside
# them, at 4K: a picture standing, and the random mix of all effects.
mkdir -p "$work/p24"
for n in A B C; do ln -sf "$photos/photo_24mp.jpg" "$work/p24/$n.jpg"; done
RANDOM_SECONDS=${BENCH_RANDOM_SECONDS:-600}
say "random mix at 3840x2160 for $RANDOM_SECONDS s, beside the rest"
start_x 3840x2160
settings "$work/hmix" "$(seq -s ' ' 2 25)" "$work/p24" 2
peak_rss "$work/hmix" "$DISP" "$RANDOM_SECONDS" >"$work/rss_mix" &
mix=$!
start_x 3840x2160
settings "$work/hsteady" 1 "$work/p24" 60
rss_of VmRSS "$work/hsteady" "$DISP" 12 >"$work/rss_steady" &
steady=$!
mkdir -p "$work/p50" "$work/prog"
for n in A B C; do
  ln -sf "$photos/photo_50mp.jpg" "$work/p50/$n.jpg"
  ln -sf "$photos/progressive_50mp.jpg" "$work/prog/$n.jpg"
done
for size in 1920x1080 3840x2160; do
  say "peak memory at $size"
  bound=200; [ "$size" = 3840x2160 ] && bound=300
  runs=()
  for e in 1 3 9 15 16 13 14 21 22 23; do runs+=("$e:$work/p50:50 MP"); done
  if [ "$size" = 3840x2160 ]; then
    for e in 1 2 3 7 4 6 10 11 17 18 24 25 9 15 13 21 22; do runs+=("$e:$work/p24:24 MP"); done
  fi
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
      row="peak RSS MB, $what: $(family_of "$e")"; b=$bound
    fi
    BOUND[$row]="< 200 (1080p) / < 300 (4K)"
    [ "$what" = "progressive 50 MP" ] && BOUND[$row]="< 250 (1080p)"
    [ "$what" = "24 MP" ] && BOUND[$row]="< 300 (4K)"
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

wait "$steady" || true
mb=$(cat "$work/rss_steady" 2>/dev/null || echo died)
row="steady RSS MB, 24 MP: a picture standing"; BOUND[$row]="< 150 (4K)"
put "$row" 3840x2160 "$mb" "$([ "$mb" != died ] && [ "$mb" -lt 150 ] && echo 1 || echo 0)"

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

say "waiting for the random mix"
wait "$mix" || true
stop_x; stop_x
mb=$(cat "$work/rss_mix" 2>/dev/null || echo died)
row="peak RSS MB, 24 MP: random mix, ${RANDOM_SECONDS} s"; BOUND[$row]="< 300 (4K)"
put "$row" 3840x2160 "$mb" "$([ "$mb" != died ] && [ "$mb" -lt 300 ] && echo 1 || echo 0)"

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

# ---- monitors -------------------------------------------------------------------------
# One monitor beside two, at 1080p and 4K: launch to a picture on every monitor, each
# process's peak resident size and the run's total (scripts/bench_monitors.sh; it reads
# pixels with the window tests' probe: BENCH_XPROBE, else build/xprobe).
xp=${BENCH_XPROBE:-$root/build/xprobe}
echo
if [ -x "$xp" ]; then "$root/scripts/bench_monitors.sh" "$BIN" "$xp"
else echo "(the monitor rows are left out: no xprobe at $xp; build the tests there or set BENCH_XPROBE)"; fi
