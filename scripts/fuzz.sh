#!/usr/bin/env bash
# Builds the four fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, the code under test instrumented too) in a build
# folder of their own, runs each for SECONDS and prints executions, coverage and
# crashes per target. Not part of CI; needs clang and its runtime
# (apt-get install -y clang libclang-rt-14-dev).
#
#   scripts/fuzz.sh SECONDS [WORKERS]
#
# The targets run side by side in WORKERS processes in all (default: one per CPU):
# a sixth each on the settings file, on the data file and on the picture scanners
# alone (whose runs take microseconds), one on the slideshow's notes to its guard, and the
# rest on pictures through the decoders,
# whose runs are slowest. FUZZ_BUILD_DIR picks the build folder (default: build-fuzz
# beside the sources; /build*/ is ignored by git). Each run starts from the fixtures
# of its kind and tests/fuzz/corpus/<target> (the inputs that once failed); the corpus
# it grows is kept in $FUZZ_BUILD_DIR/corpus/<target> for the next run. An input that
# crashes, leaks, trips a sanitizer or runs out of time or memory is copied to
# tests/fuzz/corpus/<target>/, where the normal tests replay it through the same entry
# point (ctest -R fuzz.replay): fix the fault, keep the file. The script then fails.
# Coverage and features are the highest any one worker of the target reached.
set -euo pipefail
seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh SECONDS [WORKERS]" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cpus="$(nproc)"
total_workers="${2:-$cpus}"
if ! [[ "$total_workers" =~ ^[0-9]+$ ]] || [ "$total_workers" -lt 5 ]; then
  echo "fuzz: WORKERS must be 5 or more" >&2
  exit 2
fi
targets=(imaging formats settings data_file slideshow_notes)
declare -A workers
workers[settings]=$(( total_workers / 6 > 0 ? total_workers / 6 : 1 ))
workers[data_file]=$(( total_workers / 6 > 0 ? total_workers / 6 : 1 ))
workers[formats]=$(( total_workers / 6 > 0 ? total_workers / 6 : 1 ))
workers[slideshow_notes]=1
workers[imaging]=$(( total_workers - workers[settings] - workers[data_file] - workers[formats] - 1 ))

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool not found (apt-get install -y clang libclang-rt-14-dev)" >&2; exit 1; }
done

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
log="$build/build.log"
mkdir -p "$build"
echo "fuzz: building in $build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
         -DBRIGHTFOLIO_FUZZ=ON -DBRIGHTFOLIO_TESTS=OFF -DBRIGHTFOLIO_BENCH=OFF &&
       cmake --build "$build" -j"$cpus" --target "${targets[@]/#/fuzz_}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "fuzz: build failed (whole log: $log)" >&2
  exit 1
fi

# Seeds: every fixture of the kind and every input that once failed.
seeds_for() {
  case "$1" in
    imaging) find "$root/tests/fixtures/images" -type f ! -name '*.py' ;;
    formats) find "$root/tests/fixtures/images" "$root/tests/fuzz/corpus/imaging" -type f ! -name '*.py' 2>/dev/null ;;
    settings) find "$root/tests/fixtures/settings" -type f -iname '*.ini' ;;
    data_file) find "$root/tests/fixtures/settings" -type f -name '*.dat' ;;
  esac
  find "$root/tests/fuzz/corpus/$1" -type f ! -name 'README*' 2>/dev/null || true
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0}"
echo "fuzz: running for $seconds s: imaging ${workers[imaging]}, formats ${workers[formats]}, settings ${workers[settings]}, data_file ${workers[data_file]} workers"
# Independent workers (-jobs) rather than -fork: a worker keeps its process, so the
# start-up (a Qt application, the seeds) is paid once, and its log keeps the whole
# report of anything it finds. The workers of a target share one corpus folder and
# pick up each other's finds; one that fails stops and leaves its input in artifacts/.
pids=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" seeds="$build/seeds/$t" artifacts="$build/artifacts/$t" logs="$build/logs/$t"
  rm -rf "$seeds" "$artifacts" "$logs"
  mkdir -p "$corpus" "$seeds" "$artifacts" "$logs"
  seeds_for "$t" | while read -r f; do cp "$f" "$seeds/"; done
  # A decode may take the imaging budget (224 MiB) at once; the sanitizers add to it.
  (cd "$logs" && exec "$build/fuzz_$t" -jobs="${workers[$t]}" -workers="${workers[$t]}" \
     -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
     -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds") >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

printf '\nFuzzed %s s per target (worker logs: %s/logs/<target>/fuzz-<n>.log)\n' "$seconds" "$build"
printf '%-10s %7s %14s %9s %9s %9s %8s %8s %8s\n' target workers executions exec/s coverage features crashes timeouts ooms
total=0
reports=0
for t in "${targets[@]}"; do
  execs=0 cov=0 ft=0 crashes=0 timeouts=0 ooms=0 seen=0
  for log in "$build/logs/$t"/fuzz-*.log; do
    [ -f "$log" ] || continue
    seen=$((seen + 1))
    # The final statistics, or the last progress line ("#N  NEW cov: C ft: F ...") of a
    # worker that did not get that far.
    n="$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)$/\1/p' "$log" | tail -n 1)"
    last="$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -n 1 || true)"
    [ -n "$n" ] || n="$(sed -E 's/^#([0-9]+).*/\1/' <<<"${last:-#0}")"
    execs=$((execs + n))
    if [ -n "$last" ]; then
      c="$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")" f="$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")"
      [ "$c" -gt "$cov" ] && cov=$c
      [ "$f" -gt "$ft" ] && ft=$f
    fi
    if grep -qE 'libFuzzer: timeout|ALARM: working on the last Unit' "$log"; then
      timeouts=$((timeouts + 1))
    elif grep -qE 'libFuzzer: out-of-memory|out-of-memory \(malloc' "$log"; then
      ooms=$((ooms + 1))
    elif grep -qE '^==[0-9]+== ?ERROR|runtime error:|deadly signal|fuzz check failed' "$log"; then
      crashes=$((crashes + 1))
    fi
    r="$(grep -cE '^==[0-9]+== ?ERROR: (Address|UndefinedBehavior|Leak|Memory)Sanitizer|^SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer|runtime error:' "$log" || true)"
    reports=$((reports + r))
  done
  if [ "$seen" -eq 0 ]; then
    printf '%-10s %7s %s\n' "$t" "${workers[$t]}" "no worker logs; see $build/fuzz_$t.log"
    status=1
    continue
  fi
  printf '%-10s %7s %14s %9s %9s %9s %8s %8s %8s\n' "$t" "${workers[$t]}" "$execs" "$((execs / seconds))" \
    "$cov" "$ft" "$crashes" "$timeouts" "$ooms"
  total=$((total + execs))
  [ "$crashes$timeouts$ooms" = 000 ] || status=1
done
printf '%-10s %7s %14s %9s\n' total "$total_workers" "$total" "$((total / seconds))"
printf 'sanitizer reports: %s\n' "$reports"
[ "$reports" = 0 ] || status=1

found=0
for t in "${targets[@]}"; do
  for f in "$build/artifacts/$t"/*; do
    [ -f "$f" ] || continue
    mkdir -p "$root/tests/fuzz/corpus/$t"
    cp "$f" "$root/tests/fuzz/corpus/$t/"
    [ "$found" -eq 0 ] && printf '\nInputs that failed, now fixtures of the normal tests (fix, then keep them):\n'
    printf '  tests/fuzz/corpus/%s/%s\n' "$t" "$(basename "$f")"
    found=$((found + 1))
  done
done
[ "$found" -eq 0 ] || status=1
exit "$status"
