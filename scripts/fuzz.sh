#!/usr/bin/env bash
# Builds the three fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, the code under test instrumented too) in a build
# folder of their own, runs each for SECONDS and prints executions, coverage and
# crashes per target. Not part of CI; needs clang and its runtime
# (apt-get install -y clang libclang-rt-14-dev).
#
#   scripts/fuzz.sh SECONDS [WORKERS]
#
# The targets run side by side, each with WORKERS processes (default: a third of the
# CPUs). FUZZ_BUILD_DIR picks the build folder (default: build-fuzz beside the
# sources). Each run starts from the fixtures of its kind and tests/fuzz/corpus/<target>
# (the inputs that once failed); the corpus it grows is kept in
# $FUZZ_BUILD_DIR/corpus/<target> for the next run. An input that crashes, leaks, trips
# a sanitizer or runs out of time or memory is copied to tests/fuzz/corpus/<target>/,
# where the normal tests replay it through the same entry point (fuzz.replay_<target>):
# fix the fault, keep the file. The script then fails.
set -euo pipefail
seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh SECONDS [WORKERS]" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cpus="$(nproc)"
workers="${2:-$(( cpus / 3 > 0 ? cpus / 3 : 1 ))}"
targets=(imaging settings data_file)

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
    settings) find "$root/tests/fixtures/settings" -type f -iname '*.ini' ;;
    data_file) find "$root/tests/fixtures/settings" -type f -name '*.dat' ;;
  esac
  find "$root/tests/fuzz/corpus/$1" -type f ! -name 'README*' 2>/dev/null || true
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "fuzz: running ${targets[*]} for $seconds s, $workers workers each"
pids=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" seeds="$build/seeds/$t" artifacts="$build/artifacts/$t"
  rm -rf "$seeds" "$artifacts"
  mkdir -p "$corpus" "$seeds" "$artifacts"
  seeds_for "$t" | while read -r f; do cp "$f" "$seeds/"; done
  # A decode may take the imaging budget (224 MiB) at once; the sanitizers add to it.
  (cd "$build" && exec "./fuzz_$t" -fork="$workers" -max_total_time="$seconds" -timeout=30 \
     -rss_limit_mb=2048 -malloc_limit_mb=1024 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -artifact_prefix="$artifacts/" "$corpus" "$seeds") >"$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

printf '\nFuzzed %s s per target, %s workers each (logs: %s/fuzz_<target>.log)\n' "$seconds" "$workers" "$build"
printf '%-10s %14s %9s %9s %9s %8s %8s %8s\n' target executions exec/s coverage features crashes timeouts ooms
total=0
for t in "${targets[@]}"; do
  # Fork mode reports "#N: cov: C ft: F corp: K exec/s E oom/timeout/crash: O/T/X time: S".
  last="$(grep -E '^#[0-9]+: cov:' "$build/fuzz_$t.log" | tail -n 1 || true)"
  if [ -z "$last" ]; then
    printf '%-10s %s\n' "$t" "no statistics; see $build/fuzz_$t.log"
    status=1
    continue
  fi
  execs="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")"
  cov="$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")"
  ft="$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")"
  rate="$(sed -E 's/.* exec\/s:? ([0-9]+).*/\1/' <<<"$last")"
  IFS=/ read -r ooms timeouts crashes <<<"$(sed -E 's/.* oom\/timeout\/crash: ([0-9]+\/[0-9]+\/[0-9]+).*/\1/' <<<"$last")"
  printf '%-10s %14s %9s %9s %9s %8s %8s %8s\n' "$t" "$execs" "$rate" "$cov" "$ft" "$crashes" "$timeouts" "$ooms"
  total=$((total + execs))
  [ "$crashes$timeouts$ooms" = 000 ] || status=1
done
printf '%-10s %14s\n' total "$total"
reports="$(cat "$build"/fuzz_*.log | grep -cE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' || true)"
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
