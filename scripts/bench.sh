#!/usr/bin/env bash
# The benchmarks in one table: builds Release, makes its test photos when they are
# missing, runs everything on its own Xvfb servers and prints one table whose rows
# give the figure at each screen size beside its bound; a row is "in bound" only when
# every figure its bound names was measured and holds. Where feh or djpeg stand
# beside a figure, they ran in the same run, taking turns with it.
#
#   scripts/bench.sh [--skip-build]
#
# About 15 minutes on a busy 15-core machine with BENCH_RANDOM_SECONDS=60 (the random
# mix runs beside the rest, so its default 600 s adds little), the monitors included.
#
# BUILD_DIR: the Release build folder (default build-bench beside the sources).
# BENCH_PHOTOS: where the test photos are kept (default BUILD_DIR/bench-photos).
# BENCH_REPS: runs of each imaging measurement (default 5).
# BENCH_LAUNCH_RUNS: alternated runs (ours, feh, ours, ...) of each launch (default 5).
# BENCH_RANDOM_SECONDS: how long the random mix of all effects runs at 4K (default 600).
# BENCH_PARALLEL: memory runs side by side, each on its own server (default 8).
# BENCH_QUICK=1: 3 runs where 5 were, 4K only for the step halves, 120 s of random mix
#   unless BENCH_RANDOM_SECONDS says otherwise (a rough look, not the figures to quote).
# BENCH_ONLY: the parts to run, of: imaging steps continuous launch reveal folder
#   memory mix still (default all).
# Needs Xvfb, xdpyinfo, xprop and openbox (the window-manager runs); installs
# libvips-tools (vipsthumbnail), feh and libjpeg-turbo-progs (djpeg) for their columns.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
photos="${BENCH_PHOTOS:-$build/bench-photos}"
quick=${BENCH_QUICK:-0}
reps="${BENCH_REPS:-$([ "$quick" = 1 ] && echo 3 || echo 5)}"
launch_runs="${BENCH_LAUNCH_RUNS:-$([ "$quick" = 1 ] && echo 3 || echo 5)}"
RANDOM_SECONDS=${BENCH_RANDOM_SECONDS:-$([ "$quick" = 1 ] && echo 120 || echo 600)}
parallel=${BENCH_PARALLEL:-8}
only=" ${BENCH_ONLY:-imaging steps continuous launch reveal folder memory mix still} "
part() { [[ "$only" == *" $1 "* ]]; }
SIZES="1280x720 1920x1080 2560x1440 3840x2160"
STEP_SIZES=$SIZES; [ "$quick" = 1 ] && STEP_SIZES="1920x1080 3840x2160"
work="$(mktemp -d)"
XPIDS=()  # each entry: the pids of one server and what runs with it, space-separated
cleanup() {
  local e
  for e in "${XPIDS[@]:-}"; do [ -n "$e" ] && kill $e 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "bench: $*" >&2; }
t_start=$(date +%s)

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
need() {  # need COMMAND PACKAGE WHAT
  command -v "$1" >/dev/null && return 0
  # The benchmark's own packages, kept out of the set-up's list.
  say "installing $2 for $3"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$2" >&2 \
    || say "could not install $2: $3 is left out"
}
need vipsthumbnail libvips-tools "the vipsthumbnail column"
need feh feh "the feh columns"
need djpeg libjpeg-turbo-progs "the djpeg column"
need openbox openbox "the window-manager runs"
HAVE_FEH=0; command -v feh >/dev/null && HAVE_FEH=1
HAVE_WM=0; command -v openbox >/dev/null && command -v xprop >/dev/null && HAVE_WM=1

if [ "${1:-}" != --skip-build ]; then
  say "building Release in $build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIGHTFOLIO_TESTS=OFF \
           -DBRIGHTFOLIO_BENCH=ON &&
         cmake --build "$build" -j4 --target brightfolio brightfolio-guard imaging_bench \
           present_bench folder_dialog_bench first_picture_bench; } \
       >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    say "build failed"
    exit 1
  fi
fi
BIN="$build/brightfolio"
"$build/imaging_bench" --make-photos "$photos" || { say "cannot make the test photos"; exit 1; }

# The small picture: a 2560x1600 JPEG wallpaper of the system's whose five probed
# points (bench/first_picture_bench) are clearly not black, else the one made above.
wallpaper=$photos/wallpaper_2560x1600.jpg
best=-1
for f in $(find /usr/share/backgrounds /usr/share/wallpapers /usr/share/images/desktop-base \
             -iname '*.jp*g' 2>/dev/null | sort); do
  [ "$(identify -format '%wx%h' "$f" 2>/dev/null)" = 2560x1600 ] || continue
  low=255
  for p in 256,160 2304,160 1280,800 256,1440 2304,1440; do
    IFS=, read -r x y <<<"$p"
    v=$(convert "$f" -crop "17x17+$((x - 8))+$((y - 8))" +repage -colorspace gray \
          -format '%[fx:int(255*minima)]' info: 2>/dev/null || echo 0)
    [ "$v" -lt "$low" ] && low=$v
  done
  [ "$low" -ge 8 ] && [ "$low" -gt "$best" ] && { best=$low; wallpaper=$f; }
done
say "small picture: $wallpaper"

# An Xvfb of the given size on a display number it picks itself; sets DISP and XVFB
# (its pid). With FBDIR, the screen is also kept in FBDIR/Xvfb_screen0. With WM,
# openbox manages it (returns once it does).
start_x() {  # start_x WxH [FBDIR] [WM]
  local out=$work/.disp.$RANDOM$RANDOM n="" fb=() pids
  [ -n "${2:-}" ] && { mkdir -p "$2"; fb=(-fbdir "$2"); }
  : >"$out"
  # -br: a black root, so nothing but a picture reads as not black.
  Xvfb -displayfd 3 -screen 0 "${1}x24" -br "${fb[@]}" -noreset -nolisten tcp 3>"$out" >/dev/null 2>&1 &
  XVFB=$!
  pids=$XVFB
  for _ in $(seq 1 100); do read -r n <"$out" && [ -n "$n" ] && break; sleep 0.05; done
  rm -f "$out"
  [ -n "$n" ] || { XPIDS+=("$pids"); say "Xvfb $1 did not start"; return 1; }
  DISP=":$n"
  if [ "${3:-}" = wm ]; then
    DISPLAY=$DISP openbox >/dev/null 2>&1 &
    pids="$pids $!"
    for _ in $(seq 1 100); do
      DISPLAY=$DISP xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
  fi
  XPIDS+=("$pids")
}
stop_x() {
  local e=${XPIDS[-1]} p
  kill $e 2>/dev/null || true
  for p in $e; do wait "$p" 2>/dev/null || true; done
  unset 'XPIDS[-1]'
}

# A settings folder running effect(s) $2 on the photos in folder $3, display time
# $4 s; with a 5th argument "protected", a password (a protected run: the program
# becomes the guard, its slideshow a child of it).
settings() {  # settings HOME EFFECTS IMGDIR DELAY [protected]
  local conf="$1/config/brightfolio" slot on e
  mkdir -p "$conf" "$1/run"; chmod 700 "$1/run"
  {
    echo "[tovan]"; echo "ImgDir=$3/"; echo "DelayOption=$4"; echo "DelayFactor=5"
    for slot in $(seq 0 24); do
      on=" 0"; for e in $2; do [ "$e" -eq $((slot + 1)) ] && on="-1"; done
      printf 'Se%03d=%s\n' "$slot" "$on"
    done
  } >"$conf/tovan.INI"
  # The data file's password record, as the window tests write it (tests/x11/lib.sh).
  [ "${5:-}" = protected ] && printf '\x00\x00\x00\x00\x00\x00\x06\x00\x1d\x0a\x01\x05\x04\x18\x01\x00' \
    >"$conf/tovan.dat"
  return 0
}
ours() {  # ours HOME: the command line of our program with that settings home
  echo env XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/run" SDL_AUDIODRIVER=dummy "$BIN" /s
}
kb_of() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || true; }
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

# Runs COMMAND on DISPLAY for SECONDS and prints what it used, as key=value words:
# hwm and rss (MB, its peak and what it holds at the end), cpu and xcpu (% of a core,
# its and its X server's, from WARM seconds on), and for a protected run guard and
# show (the guard's peak and its slideshow's) and total, their sum. "died" when it
# ended by itself before its time.
watch_run() {  # watch_run DISPLAY XPID SECONDS WARM COMMAND...
  local disp=$1 xpid=$2 secs=$3 warm=$4 pid c0 x0 c1 x1 hz kids k hwm rss show=0 guard=""
  shift 4
  # A session of its own: whatever it starts ends with it.
  DISPLAY=$disp setsid "$@" >/dev/null 2>&1 &
  pid=$!
  sleep "$warm"
  c0=$(ticks_of "$pid"); x0=$(ticks_of "$xpid")
  sleep "$(awk -v s="$secs" -v w="$warm" 'BEGIN { print s - w }')"
  c1=$(ticks_of "$pid"); x1=$(ticks_of "$xpid")
  hwm=$(kb_of "$pid" VmHWM); rss=$(kb_of "$pid" VmRSS)
  kids=$(pgrep -P "$pid" 2>/dev/null || true)
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$build/brightfolio-guard")" ]; then
    guard=$hwm
    for k in $kids; do
      [ "$(readlink "/proc/$k/exe" 2>/dev/null)" = "$(readlink -f "$BIN")" ] || continue
      show=$((show + $(kb_of "$k" VmHWM || echo 0)))
    done
  fi
  kill -- "-$pid" 2>/dev/null || true
  for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$hwm" ] || { [ -n "$guard" ] && [ "$show" = 0 ]; }; then echo died; return; fi
  hz=$(getconf CLK_TCK)
  printf 'hwm=%s rss=%s cpu=%s xcpu=%s' "$(mb "$hwm")" "$(mb "$rss")" \
    "$(awk -v a="$c0" -v b="$c1" -v t="$((secs - warm))" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / t }')" \
    "$(awk -v a="$x0" -v b="$x1" -v t="$((secs - warm))" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / t }')"
  [ -n "$guard" ] && printf ' guard=%s show=%s total=%s' "$(mb "$guard")" "$(mb "$show")" \
    "$(mb $((guard + show)))"
  echo
}
val() { tr ' ' '\n' | awk -F= -v k="$1" '$1 == k { print $2 }'; }  # val KEY <<<"k=v ..."

# What bench/first_picture_bench prints for COMMAND on DISPLAY (see there).
first_shown() {  # first_shown DISPLAY [OPTIONS] -- COMMAND...
  local disp=$1 opts=()
  shift
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  DISPLAY=$disp "$build/first_picture_bench" "${opts[@]}" "$@" 2>/dev/null || true
}
median() { tr ' ' '\n' | grep -E '^[0-9.]+$' | sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "none") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
holds() { awk "BEGIN { exit !($*) }" && echo 1 || echo 0; }  # holds EXPR: 1 or 0

# ---- the table's rows -----------------------------------------------------------------
declare -A CELL  # CELL[row|size] = figure
declare -A OK    # OK[row] = 0 when any figure is out of its bound
declare -A BOUND
ROWS=()
put() {  # put ROW SIZE FIGURE INBOUND(1/0/-: "-" for a figure the bound does not name)
  [[ " ${ROWS[*]:-} " == *" $1 "* ]] || ROWS+=("$1")
  CELL["$1|$2"]=$3
  [ "$4" = 0 ] && OK[$1]=0
  [ "$4" = 1 ] && [ -z "${OK[$1]:-}" ] && OK[$1]=1
  return 0
}
family_of() {
  case $1 in
    2|8) echo Curtains;; 3) echo "Blocks(10,3)";; 7) echo "Blocks(5,1)";; 4|5) echo Blinds;;
    6) echo Slides;; 10) echo Diamond;; 11|12) echo Strips;; 17) echo Spiral;;
    18|19|20) echo Diagonal;; 24) echo Circle;; 25) echo Raindrops;;
    1) echo None;; 9) echo Float;; 15|16) echo "Multiple Float";; 13|14) echo Flying;;
    21) echo Zoom;; 22|23) echo "Corner Zoom";; esac
}
STEP_FAMILIES="2 3 7 4 6 10 11 17 18 24 25"  # one effect of each step family
ALL_FAMILIES=${BENCH_FAMILIES:-"1 $STEP_FAMILIES 9 15 13 21 22"}  # BENCH_FAMILIES: fewer, for a look
# The longest frame gap a step half may have at a size (ms; none where no bound).
gap_bound() { case $1 in 1920x1080) echo 20;; 3840x2160) echo 33;; *) echo "";; esac; }
GAP_TEXT="<= 20 at 1080p, <= 33 at 4K"

mkdir -p "$work/p24" "$work/p50" "$work/prog" "$work/first" "$work/wall1" "$work/wall10"
for n in A B C; do
  ln -sf "$photos/photo_24mp.jpg" "$work/p24/$n.jpg"
  ln -sf "$photos/photo_50mp.jpg" "$work/p50/$n.jpg"
  ln -sf "$photos/progressive_50mp.jpg" "$work/prog/$n.jpg"
done
ln -sf "$photos/photo_24mp.jpg" "$work/first/A.jpg"
cp "$wallpaper" "$work/wall1/wallpaper.jpg"
for n in $(seq -w 1 10); do cp "$wallpaper" "$work/wall10/wallpaper_$n.jpg"; done

# The random mix of all effects at 4K runs beside everything else, each run on its
# own server: bare, under openbox and protected, and feh's slideshow of the same
# photos with the same display time; their peaks and CPU (ours and the X server's,
# from the 10th second) are read at the end.
if part mix; then
  say "random mix at 3840x2160 for $RANDOM_SECONDS s (bare, openbox, protected, feh), beside the rest"
  MIXPIDS=()
  warm=10; [ "$RANDOM_SECONDS" -le 30 ] && warm=$((RANDOM_SECONDS / 3))
  start_x 3840x2160
  settings "$work/hmix" "$(seq -s ' ' 2 25)" "$work/p24" 2
  watch_run "$DISP" "$XVFB" "$RANDOM_SECONDS" "$warm" $(ours "$work/hmix") >"$work/mix_bare" &
  MIXPIDS+=($!)
  if [ "$HAVE_WM" = 1 ]; then
    start_x 3840x2160 "" wm
    settings "$work/hmixwm" "$(seq -s ' ' 2 25)" "$work/p24" 2
    watch_run "$DISP" "$XVFB" "$RANDOM_SECONDS" "$warm" $(ours "$work/hmixwm") >"$work/mix_wm" &
    MIXPIDS+=($!)
  fi
  start_x 3840x2160
  settings "$work/hmixp" "$(seq -s ' ' 2 25)" "$work/p24" 2 protected
  watch_run "$DISP" "$XVFB" "$RANDOM_SECONDS" "$warm" $(ours "$work/hmixp") >"$work/mix_prot" &
  MIXPIDS+=($!)
  if [ "$HAVE_FEH" = 1 ]; then
    start_x 3840x2160
    watch_run "$DISP" "$XVFB" "$RANDOM_SECONDS" "$warm" feh -F -D 2 --hide-pointer "$work/p24" \
      >"$work/mix_feh" &
    MIXPIDS+=($!)
  fi
  MIXSERVERS=${#MIXPIDS[@]}
fi

# ---- imaging (point 2: the decode against djpeg) --------------------------------------
# Fitting photos to the screen against vipsthumbnail, a full decode and the fastest
# djpeg scale that covers the fitted size, as ratios of wall time (vips/ours and
# full/ours > 1: ours is faster; ours/djpeg: our in-process decode against djpeg's
# whole run).
if part imaging; then
  say "imaging"
  "$build/imaging_bench" --dir "$photos" --reps "$reps" --mp 24,50,p50 >"$work/imaging.txt" 2>&1 || true
  while IFS='|' read -r name ours vips full dj ratios rest; do
    read -r mp _ dims prog box <<<"$name"
    [ "$prog" = prog ] || { box=$prog; prog=""; }
    read -r rv rf rd <<<"$ratios"
    read -r _ _ opeak <<<"$ours"
    read -r dw _ _ dscale <<<"$dj"
    inner=$(awk '{ print $1 }' <<<"$rest")
    what="${mp} MP"; [ -n "$prog" ] && what="progressive ${mp} MP"
    if [ -z "$prog" ]; then
      row="imaging ${mp} MP: vips/ours, full/ours, peak"
      BOUND[$row]="vips/ours >= 1, full/ours >= 1"
      put "$row" "$box" "$(printf '%.1fx %.1fx %sMB' "$rv" "$rf" "$opeak")" \
        "$(holds "($rv >= 1.0 || $rv == 0) && $rf >= 1.0")"
    fi
    row="decode ms, $what: ours (djpeg M/8, x)"
    BOUND[$row]="<= 1.2x the fastest djpeg"
    if [ -z "$dscale" ] || [ "$rd" = 0.00 ]; then
      put "$row" "$box" "$inner (no djpeg)" 0
    else
      put "$row" "$box" "$(printf '%s (%.0f %s, %.2fx)' "$inner" "$dw" "$dscale" "$rd")" "$(holds "$rd <= 1.2")"
    fi
  done < <(grep -E '^[0-9]+ MP' "$work/imaging.txt")
fi

# ---- step halves (point 5: their frames) ----------------------------------------------
# Step halves in the real window at every size: their length, presents per second, the
# longest wait between two frames, and the time on screen against the paced time.
if part steps; then
  for size in $STEP_SIZES; do
    say "step halves at $size"
    start_x "$size"
    DISPLAY=$DISP SDL_AUDIODRIVER=dummy "$build/present_bench" steps 5 >"$work/steps_$size.txt" \
      2>/dev/null || true
    stop_x
    lo=0.5; [ "$size" = 1280x720 ] && lo=0
    gb=$(gap_bound "$size")
    # Presents per second: never above the display's 60 Hz (5 % for the count's ends),
    # and at least the pace the gap bound allows.
    plo=$([ -n "$gb" ] && awk -v g="$gb" 'BEGIN { printf "%.0f", 1000 / g }' || echo 0)
    declare -A MIN=() MAX=() SECS=() PRES=() HALVES=() GAP=() RLO=() RHI=() RBAD=()
    while read -r _ e half secs presents paced shown gap; do
      f=$(family_of "$e")
      MIN[$f]=$(awk -v a="${MIN[$f]:-1e9}" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
      MAX[$f]=$(awk -v a="${MAX[$f]:-0}" -v b="$secs" 'BEGIN { print (b > a ? b : a) }')
      SECS[$f]=$(awk -v a="${SECS[$f]:-0}" -v b="$secs" 'BEGIN { print a + b }')
      PRES[$f]=$(( ${PRES[$f]:-0} + presents )); HALVES[$f]=$(( ${HALVES[$f]:-0} + 1 ))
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
    [ ${#MIN[@]} -gt 0 ] || say "no step halves at $size: $(tail -c 300 "$work/steps_$size.txt")"
    for e in $STEP_FAMILIES; do
      f=$(family_of "$e")
      [ -n "${MIN[$f]:-}" ] || continue
      row="step half DF5 s: $f"
      BOUND[$row]="0.5-4 s (<= 4 s at 720p)"
      put "$row" "$size" "$(printf '%.2f-%.2f' "${MIN[$f]}" "${MAX[$f]}")" \
        "$(holds "${MIN[$f]} >= $lo && ${MAX[$f]} <= 4.0")"
      row="step presents/s: $f"
      BOUND[$row]="<= 63 (60 Hz); >= 50 at 1080p, >= 30 at 4K"
      # Frames per second: a half's presents less one (its first comes at its start).
      p=$(awk -v p="${PRES[$f]}" -v n="${HALVES[$f]}" -v s="${SECS[$f]}" 'BEGIN { printf "%.0f", (p - n) / s }')
      put "$row" "$size" "$p" "$(holds "$p <= 63 && $p >= $plo")"
      row="step frame gap ms: $f"; BOUND[$row]=$GAP_TEXT
      put "$row" "$size" "$(printf '%.0f' "${GAP[$f]}")" \
        "$([ -n "$gb" ] && holds "${GAP[$f]} <= $gb" || echo -)"
      row="step on screen / paced: $f"; BOUND[$row]="0.95-1.05 or 1 frame"
      put "$row" "$size" "$(printf '%.2f-%.2f' "${RLO[$f]}" "${RHI[$f]}")" \
        "$([ -n "${RBAD[$f]:-}" ] && echo 0 || echo 1)"
    done
    unset MIN MAX SECS PRES HALVES GAP RLO RHI RBAD
  done
fi

# ---- continuous effects --------------------------------------------------------------
# Their timers' ticks per second while they tick, against the pace the timer's interval
# sets (Float 20 ms; the frame effects 20 ms x DelayFactor 5), and the presents meanwhile.
if part continuous; then
  for size in 1920x1080 3840x2160; do
    say "continuous effects at $size"
    start_x "$size"
    DISPLAY=$DISP SDL_AUDIODRIVER=dummy "$build/present_bench" family "$photos/photo_24mp.jpg" 4 \
      9 15 16 13 14 21 22 >"$work/family_$size.txt" 2>/dev/null || true
    stop_x
    while read -r _ e secs presents interval ticks spans ticking inspans; do
      f=$(family_of "$e")
      row="ticks/s (presents/s): $f"
      BOUND[$row]="the table's pace +-10 % (50/s Float, 10/s at DF5); presents <= 63/s"
      # The effect table's intervals (src/effects/effect_table.cpp): Float's rows 20 ms,
      # the frame effects' 20 ms a DelayFactor; a timer set otherwise is shown beside.
      case $f in Float|"Multiple Float") want=20;; *) want=100;; esac
      pace=$(awk -v i="$want" 'BEGIN { printf "%.1f", 1000 / i }')
      rate=$(awk -v t="$ticks" -v n="$spans" -v s="$ticking" 'BEGIN { printf "%.1f", (s > 0 ? (t - n) / s : 0) }')
      pps=$(awk -v p="$inspans" -v s="$ticking" -v n="$spans" -v i="$interval" \
        'BEGIN { d = s + n * i / 1000; printf "%.0f", (d > 0 ? p / d : 0) }')
      inb=$(holds "$rate >= 0.9 * $pace && $rate <= 1.1 * $pace && $pps <= 63")
      # Two effects of a family: the worse one stands.
      old=${CELL["$row|$size"]:-}
      [ -n "$old" ] && [ "$inb" = 1 ] && continue
      cell="$rate/$pace ($pps)"; [ "$interval" = "$want" ] || cell="$cell, timer $interval ms"
      put "$row" "$size" "$cell" "$inb"
    done < <(grep '^family ' "$work/family_$size.txt")
  done
fi

# ---- launch (point 3) ----------------------------------------------------------------
# From the start to the whole picture on screen (bench/first_picture_bench), effect
# None, beside feh on the same picture: runs taking turns (ours, feh, ours, ...),
# medians. A 24 MP photo; the 2560x1600 wallpaper alone and in a folder of ten.
launch_row() {  # launch_row ROW BOUND_TEXT MAXRATIO MAXSECONDS SIZE PICTURE IMGDIR FEH_TARGET
  local row=$1 maxr=$3 maxs=$4 size=$5 pic=$6 dir=$7 target=$8 o="" f="" r
  BOUND[$row]=$2
  for r in $(seq 1 "$launch_runs"); do
    rm -rf "$work/hl"; settings "$work/hl" 1 "$dir" 30
    o="$o $(first_shown "$DISP" --picture "$pic" -- $(ours "$work/hl") | awk '/^shown/ { print $2 }')"
    [ "$HAVE_FEH" = 1 ] &&
      f="$f $(first_shown "$DISP" --picture "$pic" -- feh -F --hide-pointer "$target" | awk '/^shown/ { print $2 }')"
  done
  say "  $row at $size: ours$o; feh$f"
  o=$(median <<<"$o"); f=$(median <<<"$f")
  if [ "$o" = none ]; then
    put "$row" "$size" "not shown" 0
  elif [ "$f" = none ]; then
    put "$row" "$size" "$(awk -v o="$o" 'BEGIN { printf "%.0f (no feh)", o * 1000 }')" 0
  else
    put "$row" "$size" "$(awk -v o="$o" -v f="$f" 'BEGIN { printf "%.0f (%.0f, %.2fx)", o * 1000, f * 1000, o / f }')" \
      "$(holds "$o <= $maxr * $f && $o < $maxs")"
  fi
}
if part launch; then
  for size in 1920x1080 3840x2160; do
    say "launch at $size"
    start_x "$size"
    launch_row "launch ms, 24 MP photo (feh, x)" "< 1.5 s and <= 1.5x feh" 1.5 1.5 "$size" \
      6000x4000 "$work/first" "$photos/photo_24mp.jpg"
    launch_row "launch ms, 2560x1600 JPEG (feh, x)" "<= 1.1x feh" 1.1 15 "$size" \
      2560x1600 "$work/wall1" "$work/wall1/wallpaper.jpg"
    launch_row "launch ms, folder of 10 (feh, x)" "<= 1.2x feh" 1.2 15 "$size" \
      2560x1600 "$work/wall10" "$work/wall10"
    stop_x
  done
fi

# ---- the first picture's reveal (point 5) --------------------------------------------
# The frames of the first picture's reveal in the real program, a 3:2 24 MP photo and
# each step family in turn, read off the server's damage reports (the longest wait
# between two frames; bench/first_picture_bench --fb). feh has no transitions.
if part reveal; then
  for size in 1920x1080 3840x2160; do
    say "first reveals at $size"
    start_x "$size" "$work/fb_reveal"
    gb=$(gap_bound "$size")
    for e in $STEP_FAMILIES; do
      rm -rf "$work/hr"; settings "$work/hr" "$e" "$work/first" 30
      out=$(first_shown "$DISP" --fb "$work/fb_reveal/Xvfb_screen0" -- $(ours "$work/hr"))
      read -r _ g n <<<"$(grep '^reveal_gap_ms' <<<"$out" || echo "x none 0")"
      row="first reveal frame gap ms: $(family_of "$e")"; BOUND[$row]=$GAP_TEXT
      if [ "$g" = none ]; then put "$row" "$size" "none" 0
      else put "$row" "$size" "$(printf '%.0f (%s frames)' "$g" "$n")" "$(holds "$g <= $gb")"; fi
    done
    stop_x
    rm -rf "$work/fb_reveal"
  done
fi

# ---- the folder dialog ---------------------------------------------------------------
# From Open to its window drawn, beside one plain pass over the folder (microseconds);
# a pass under a millisecond is no yardstick, so no ratio there.
if part folder; then
  say "folder dialog"
  start_x 1920x1080
  mkdir -p "$work/hd/config" "$work/hd/run"; chmod 700 "$work/hd/run"
  XDG_CONFIG_HOME=$work/hd/config XDG_RUNTIME_DIR=$work/hd/run DISPLAY=$DISP \
    "$build/folder_dialog_bench" 10 1000 10000 100000 >"$work/folder.txt" 2>/dev/null || true
  stop_x
  while read -r _ n open pass; do
    row="folder dialog ms, $(printf "%'d" "$n") files (pass)"
    BOUND[$row]="< 3 passes (a pass >= 10 ms), else < 50 ms"
    if awk -v p="$pass" 'BEGIN { exit !(p >= 1000) }'; then
      r=$(awk -v o="$open" -v p="$pass" 'BEGIN { printf "%.1f", o * 1000 / p }')
      cell=$(printf '%.1f (%.1f ms, %sx)' "$open" "$(awk -v p="$pass" 'BEGIN { print p / 1000 }')" "$r")
    else
      r=""; cell=$(printf '%.1f (%.0f us)' "$open" "$pass")
    fi
    if awk -v p="$pass" 'BEGIN { exit !(p >= 10000) }'; then inb=$(holds "$r < 3")
    else inb=$(holds "$open < 50"); fi
    put "$row" 1920x1080 "$cell" "$inb"
  done < <(grep '^folder ' "$work/folder.txt")
fi

# ---- memory (point 1) ----------------------------------------------------------------
# Peak resident size per effect family, three photos shown one after the other for
# 16 s, each run on its own server, BENCH_PARALLEL side by side: at 4K with 24 and
# 50 MP photos bare, under openbox and protected (guard + slideshow), beside feh's
# slideshow of the same photos; at 1080p with 50 MP photos (and a progressive one).
# Beside them: pictures standing (VmRSS after 12 s) against feh.
if part memory; then
  runs=()  # KEY:SIZE:EFFECT:DIR:MODE (MODE bare, wm, protected, feh, steady, feh-steady)
  for e in $ALL_FAMILIES; do
    for p in 24 50; do
      runs+=("m$e-$p:3840x2160:$e:$work/p$p:bare")
      [ "$HAVE_WM" = 1 ] && runs+=("w$e-$p:3840x2160:$e:$work/p$p:wm")
      runs+=("g$e-$p:3840x2160:$e:$work/p$p:protected")
    done
  done
  for e in 1 3 9 15 16 13 14 21 22 23; do runs+=("h$e:1920x1080:$e:$work/p50:bare"); done
  runs+=("hp3:1920x1080:3:$work/prog:bare")
  if [ "$HAVE_FEH" = 1 ]; then
    runs+=("f24:3840x2160:0:$work/p24:feh" "f50:3840x2160:0:$work/p50:feh")
  fi
  for size in 1920x1080 3840x2160; do
    runs+=("s$size:$size:1:$work/wall1:steady")
    [ "$HAVE_FEH" = 1 ] && runs+=("t$size:$size:0:$work/wall1/wallpaper.jpg:feh-steady")
  done
  runs+=("s24:3840x2160:1:$work/p24:steady")
  [ "$HAVE_FEH" = 1 ] && runs+=("t24:3840x2160:0:$work/p24/A.jpg:feh-steady")
  say "peak memory: ${#runs[@]} runs of 16 s, $parallel side by side"
  i=0
  while [ $i -lt ${#runs[@]} ]; do
    waits=(); j=0
    while [ $j -lt "$parallel" ] && [ $i -lt ${#runs[@]} ]; do
      IFS=: read -r key size e dir mode <<<"${runs[$i]}"
      start_x "$size" "" "$([ "$mode" = wm ] && echo wm)"
      case $mode in
        feh) cmd=(feh -F -D 2 --hide-pointer "$dir"); secs=16;;
        feh-steady) cmd=(feh -F --hide-pointer "$dir"); secs=12;;
        steady) settings "$work/h$key" 1 "$dir" 60; cmd=($(ours "$work/h$key")); secs=12;;
        protected) settings "$work/h$key" "$e" "$dir" 2 protected; cmd=($(ours "$work/h$key")); secs=16;;
        *) settings "$work/h$key" "$e" "$dir" 2; cmd=($(ours "$work/h$key")); secs=16;;
      esac
      watch_run "$DISP" "$XVFB" "$secs" 2 "${cmd[@]}" >"$work/mem_$key" &
      waits+=($!)
      i=$((i + 1)); j=$((j + 1))
    done
    wait "${waits[@]}" || true
    for _ in "${waits[@]}"; do stop_x; done
  done
  got() { local v; v=$(val "$2" <"$work/mem_$1" 2>/dev/null || true); echo "${v:-died}"; }
  num() { [[ "$1" =~ ^[0-9]+$ ]]; }
  for p in 24 50; do
    fehmb=$([ "$HAVE_FEH" = 1 ] && got "f$p" hwm || echo none)
    for e in $ALL_FAMILIES; do
      b=$(got "m$e-$p" hwm); w=$([ "$HAVE_WM" = 1 ] && got "w$e-$p" hwm || echo none)
      gt=$(got "g$e-$p" total); gg=$(got "g$e-$p" guard)
      row="peak MB, $p MP: bare/openbox/protected: $(family_of "$e")"
      BOUND[$row]="4K: < 150 bare and openbox, protected < 170"
      [ "$p" = 50 ] && BOUND[$row]="4K: < 150, protected < 170; 1080p: < 200"
      inb=$(num "$b" && num "$w" && num "$gt" && holds "$b < 150 && $w < 150 && $gt < 170" || echo 0)
      put "$row" 3840x2160 "$b/$w/$gt (guard $gg; feh $fehmb)" "$inb"
    done
  done
  # 1080p, 50 MP, bare: of two effects of a family the higher peak stands.
  for e in 1 3 9 15 16 13 14 21 22 23; do
    b=$(got "h$e" hwm)
    row="peak MB, 50 MP: bare/openbox/protected: $(family_of "$e")"
    [ -n "${BOUND[$row]:-}" ] || BOUND[$row]="1080p: < 200"
    old=${CELL["$row|1920x1080"]:-}
    num "$old" && num "$b" && [ "$old" -gt "$b" ] && b=$old
    put "$row" 1920x1080 "$b" "$(num "$b" && holds "$b < 200" || echo 0)"
  done
  b=$(got hp3 hwm)
  row="peak MB, progressive 50 MP: Blocks"; BOUND[$row]="< 250 (1080p)"
  put "$row" 1920x1080 "$b" "$(num "$b" && holds "$b < 250" || echo 0)"
  # Pictures standing.
  for size in 1920x1080 3840x2160; do
    s=$(got "s$size" rss); f=$([ "$HAVE_FEH" = 1 ] && got "t$size" rss || echo none)
    row="standing RSS MB, 2560x1600 JPEG (feh, x)"; BOUND[$row]="<= 1.5x feh"
    if num "$s" && num "$f"; then put "$row" "$size" "$s ($f, $(ratio "$s" "$f")x)" "$(holds "$s <= 1.5 * $f")"
    else put "$row" "$size" "$s ($f)" 0; fi
  done
  s=$(got s24 rss); f=$([ "$HAVE_FEH" = 1 ] && got t24 rss || echo none)
  row="standing RSS MB, 24 MP photo (feh, x)"; BOUND[$row]="< 150 (4K)"
  if num "$s"; then
    put "$row" 3840x2160 "$s ($f$(num "$f" && echo ", $(ratio "$s" "$f")x"))" "$(holds "$s < 150")"
  else put "$row" 3840x2160 "$s" 0; fi
fi

# ---- CPU while one picture stands ----------------------------------------------------
if part still; then
  say "still picture"
  start_x 1920x1080
  mkdir -p "$work/still"
  cp "$root/samples/"* "$work/still/" 2>/dev/null || ln -sf "$photos/photo_6mp.jpg" "$work/still/A.jpg"
  settings "$work/hs" 1 "$work/still" 60
  r=$(watch_run "$DISP" "$XVFB" 14 4 $(ours "$work/hs"))
  stop_x
  cpu=$(val cpu <<<"$r"); cpu=${cpu:-died}
  row="CPU %, still picture"; BOUND[$row]="< 1 % of a core"
  put "$row" 1920x1080 "$cpu" "$([ "$cpu" != died ] && holds "$cpu < 1.0" || echo 0)"
fi

# ---- the random mix's figures (points 1 and 4) ---------------------------------------
if part mix; then
  say "waiting for the random mix"
  # (Runs that ended long ago may be forgotten by the shell: their figures are in files.)
  wait "${MIXPIDS[@]}" 2>/dev/null || true
  for _ in $(seq 1 "$MIXSERVERS"); do stop_x; done
  mixv() { local v; v=$(val "$2" <"$work/$1" 2>/dev/null || true); echo "${v:-died}"; }
  b=$(mixv mix_bare hwm); w=$([ "$HAVE_WM" = 1 ] && mixv mix_wm hwm || echo none)
  gt=$(mixv mix_prot total); gg=$(mixv mix_prot guard)
  fehmb=$([ "$HAVE_FEH" = 1 ] && mixv mix_feh hwm || echo none)
  row="peak MB, 24 MP: bare/openbox/protected: random mix, ${RANDOM_SECONDS} s"
  BOUND[$row]="4K: < 150 bare and openbox, protected < 170"
  put "$row" 3840x2160 "$b/$w/$gt (guard $gg; feh $fehmb)" \
    "$([[ "$b$w$gt" =~ ^[0-9]+$ ]] && holds "$b < 150 && $w < 150 && $gt < 170" || echo 0)"
  c=$(mixv mix_bare cpu); xc=$(mixv mix_bare xcpu)
  fc=$([ "$HAVE_FEH" = 1 ] && mixv mix_feh cpu || echo none); fx=$([ "$HAVE_FEH" = 1 ] && mixv mix_feh xcpu || echo none)
  row="CPU % 4K random mix, 24 MP, 2 s: ours+X (feh+X)"; BOUND[$row]="ours <= feh's slideshow"
  put "$row" 3840x2160 "$c+$xc ($fc+$fx)" \
    "$([ "$c" != died ] && [ "$fc" != died ] && [ "$fc" != none ] && holds "$c <= $fc" || echo 0)"
fi

# ---- the table ------------------------------------------------------------------------
# Columns as wide as their widest figure.
declare -A WIDTH
WIDTH[measure]=7; WIDTH[bound]=5
for row in "${ROWS[@]}"; do
  [ ${#row} -gt "${WIDTH[measure]}" ] && WIDTH[measure]=${#row}
  b=${BOUND[$row]:-}; [ ${#b} -gt "${WIDTH[bound]}" ] && WIDTH[bound]=${#b}
  for size in $SIZES; do
    c=${CELL["$row|$size"]:-}; [ ${#c} -gt "${WIDTH[$size]:-${#size}}" ] && WIDTH[$size]=${#c}
  done
done
line() {  # line MEASURE CELL... BOUND INBOUND (one cell a size)
  local size
  printf '%-*s' "${WIDTH[measure]}" "$1"
  shift
  for size in $SIZES; do printf ' | %-*s' "${WIDTH[$size]:-${#size}}" "$1"; shift; done
  printf ' | %-*s | %s\n' "${WIDTH[bound]}" "$1" "$2"
}
echo
line "measure" $SIZES "bound" "in bound"
total=$(( WIDTH[measure] + WIDTH[bound] + 3 * 5 + 8 ))
for size in $SIZES; do total=$(( total + ${WIDTH[$size]:-${#size}} )); done
printf '%*s\n' "$total" '' | tr ' ' -
for row in "${ROWS[@]}"; do
  cells=()
  for size in $SIZES; do cells+=("${CELL["$row|$size"]:-}"); done
  line "$row" "${cells[@]}" "${BOUND[$row]:-}" \
    "$(case ${OK[$row]:-} in 1) echo yes;; 0) echo NO;; *) echo "no figure";; esac)"
done
echo
echo "Cells: decode \"ours (djpeg's ms, its scale, ours/djpeg)\"; launch \"ours (feh, ours/feh)\", medians of"
echo "$launch_runs alternated runs; peak \"bare/openbox/protected total (guard's own; feh's slideshow, bare)\";"
echo "ticks/s \"measured/the timer's pace (presents/s while ticking)\"; the random mix ran $RANDOM_SECONDS s."
if [ -z "$(command -v vipsthumbnail)" ]; then
  echo "(vipsthumbnail not found: package libvips-tools; its ratio reads 0.0x)"
fi
say "the table took $(( $(date +%s) - t_start )) s"

# ---- monitors -------------------------------------------------------------------------
# One monitor beside two, at 1080p and 4K: launch to a picture on every monitor, each
# process's peak resident size and the run's total (scripts/bench_monitors.sh; it reads
# pixels with the window tests' probe: BENCH_XPROBE, else build/xprobe).
xp=${BENCH_XPROBE:-$root/build/xprobe}
echo
if [ -x "$xp" ]; then "$root/scripts/bench_monitors.sh" "$BIN" "$xp"
else echo "(the monitor rows are left out: no xprobe at $xp; build the tests there or set BENCH_XPROBE)"; fi
say "all took $(( $(date +%s) - t_start )) s"
