#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ (apart from the main g++ build) and runs them.
#
#   scripts/fuzz.sh --build            build only
#   scripts/fuzz.sh --ci               a short run of every target (about a minute in all)
#   scripts/fuzz.sh --long SECONDS     every target for SECONDS each, on several cores
#   scripts/fuzz.sh ... TARGET...      only these targets (match-sse2, match-sse41,
#                                      match-fallback, unicode)
#
# The matcher fuzzer is built three times, once per back end of the vector layer that runs
# on x86-64 (SSE2 only, SSSE3/SSE4.1, and the plain fallback), because each is separate code
# that must agree with the scalar reference. Seeds come from fuzz/corpus/<target>/; what a run
# adds goes to build-fuzz/corpus/ and crashes to build-fuzz/artifacts/. The script ends
# non-zero if any target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=ci
seconds=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) mode=build ;;
    --ci) mode=ci ;;
    --long) mode=long; seconds="${2:?--long needs SECONDS}"; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(match-sse2 match-sse41 match-fallback unicode)

CXX="${FUZZ_CXX:-clang++}"
out=build-fuzz
mkdir -p "$out/bin" "$out/artifacts"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

build() {
  local target="$1" sources extra=()
  case "$target" in
    match-sse2) extra=(-march=x86-64) ;;
    match-sse41) extra=(-march=x86-64-v2) ;;
    match-fallback) extra=(-DTROVEK_SIMD_FALLBACK) ;;
    unicode) ;;
    *) echo "fuzz.sh: unknown target $target" >&2; return 2 ;;
  esac
  if [ "$target" = unicode ]; then
    sources=(fuzz/unicode_fuzzer.cpp $(find native/src/core/unicode -name '*.cpp' | sort))
    "$CXX" "${flags[@]}" -Inative/src "${sources[@]}" -o "$out/bin/$target"
  else
    sources=(fuzz/match_fuzzer.cpp $(find matcher/src -name '*.cpp' | sort))
    "$CXX" "${flags[@]}" "${extra[@]}" -Imatcher/include -Imatcher/src "${sources[@]}" -o "$out/bin/$target"
  fi
}

pids=()
for t in "${targets[@]}"; do
  build "$t" & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
echo "fuzz.sh: built ${targets[*]} into $out/bin"
[ "$mode" = build ] && exit 0

if [ "$mode" = ci ]; then
  # About a minute in all: the main back end gets the most time.
  declare -A budget=([match-sse2]=12 [match-sse41]=20 [match-fallback]=8 [unicode]=15)
  jobs=1
else
  declare -A budget=([match-sse2]=$seconds [match-sse41]=$seconds [match-fallback]=$seconds [unicode]=$seconds)
  cores=$(nproc 2>/dev/null || echo 2)
  jobs=$(( cores > 2 ? cores / 2 : 1 ))
fi

total=0
failed=()
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/${t%%-*}"
  work="$out/corpus/${t%%-*}"
  mkdir -p "$work"
  log="$out/$t.log"
  args=(-max_total_time="${budget[$t]}" -timeout=10 -rss_limit_mb=2560 -max_len=4096
        -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=0)
  echo "fuzz.sh: $t for ${budget[$t]} s"
  if "$out/bin/$t" "${args[@]}" "$work" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$t")
    tail -n 40 "$log" >&2
  fi
  # libFuzzer prints the count at exit; fork mode prints it per job and as a running total.
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1 || true)
  [ -n "$runs" ] || runs=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
  runs=${runs:-0}
  total=$(( total + runs ))
  echo "fuzz.sh: $t $status, $runs executions (log: $log)"
done
echo "fuzz.sh: $total executions in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: faults found by ${failed[*]}; reproducers in $out/artifacts/" >&2
  exit 1
fi
