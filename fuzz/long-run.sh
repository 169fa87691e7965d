#!/usr/bin/env bash
# The long fuzz run: the reply targets of the ASan+UBSan build fuzzed side by
# side in libFuzzer's fork mode, going on past findings so that one run
# collects them all, with slow-unit reports, a processor time budget per KiB
# of reply, so that a reply that costs the reader far more per byte than a
# plain one is a finding too, and each read on a thread with a 256 KiB
# stack, so that a read that needs more is one (reply_reading.h).
#
#   fuzz/long-run.sh [SECONDS] [JOBS]      default 1500 seconds, 6 jobs
#
# The build tree is build-asan (scripts/sanitizer-builds.sh makes it; or
# KAVORM_FUZZ_BUILD names another). The jobs go half to the reply generator,
# the rest to the reply reader and the element dispatch. Each target keeps
# its corpus, artifacts (crash-, timeout-, oom-, slow-unit-) and log in
# <build>/fuzz/long-run/<target>/. KAVORM_FUZZ_CPU_BUDGET overrides the
# budget ("FIXED_MS+MS_PER_KIB"), KAVORM_FUZZ_STACK_KIB the stack.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVORM_FUZZ_BUILD:-$repo/build-asan}
seconds=${1:-1500}
jobs=${2:-6}
export KAVORM_FUZZ_CPU_BUDGET=${KAVORM_FUZZ_CPU_BUDGET:-100+0.5}
export KAVORM_FUZZ_STACK_KIB=${KAVORM_FUZZ_STACK_KIB:-256}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
if [ -z "${KAVORM_FIXED_ADDRESSES:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  KAVORM_FIXED_ADDRESSES=1 exec setarch "$(uname -m)" -R "$0" "$@"
fi

generator=$(( (jobs + 1) / 2 ))
reader=$(( (jobs - generator + 1) / 2 ))
dispatch=$(( jobs - generator - reader ))
fuzz=$build/fuzz
out=$fuzz/long-run

# run TARGET WORKERS MAX_LEN SEED_DIRS...
run() {
  local target=$1 workers=$2 max_len=$3
  shift 3
  [ "$workers" -gt 0 ] || return 0
  local dir=$out/$target
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local dict=()
  [ "$target" = reply_generator ] || dict=(-dict="$repo/fuzz/xml.dict")
  local seeds=()
  for d in "$@"; do [ -d "$d" ] && seeds+=("$d"); done
  "$fuzz/fuzz_$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len="$max_len" -len_control=0 \
    -report_slow_units=2 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 &
  echo "fuzz_$target: $workers jobs, log $dir/log"
}

run reply_generator "$generator" 4096 "$repo/fuzz/seeds/reply_generator" "$repo/fuzz/findings/reply_generator"
run reply_reader "$reader" 65536 "$fuzz/seeds/reply_reader" "$repo/fuzz/seeds/reply_reader" \
  "$repo/fuzz/findings/reply_reader"
run element_dispatch "$dispatch" 65536 "$fuzz/seeds/element_dispatch" "$repo/fuzz/seeds/element_dispatch" \
  "$repo/fuzz/findings/element_dispatch"
wait

for target in reply_generator reply_reader element_dispatch; do
  log=$out/$target/log
  [ -f "$log" ] || continue
  echo "== fuzz_$target"
  grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true
  ls "$out/$target/artifacts" | sed 's/^/  /'
done
