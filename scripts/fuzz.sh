#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ (apart from the main g++ build) and runs them.
#
#   scripts/fuzz.sh --build            build only
#   scripts/fuzz.sh --ci               a short run of every target (about a minute in all)
#   scripts/fuzz.sh --long SECONDS     every target for SECONDS each, on several cores
#   scripts/fuzz.sh ... TARGET...      only these targets (match-x86, match-sse41,
#                                      match-fallback, match-neon, unicode)
#
# The matcher fuzzer is built once per back end of the vector layer, because each is
# separate code that must agree with the scalar reference:
#   match-x86       the matcher as CMake builds it (clang, sanitizers, coverage): SSE2 layer,
#                   and the SSE2, SSE4.1 and AVX2 scoring kernels, each checked in every run
#   match-sse41     every source compiled for x86-64-v2, so the prefilter and the layer use
#                   SSSE3/SSE4.1 as well
#   match-fallback  the plain 16-element back end
#   match-neon      the NEON back end: the same target cross-compiled with
#                   g++-aarch64-linux-gnu, ASan and UBSan, driven by fuzz/replay_main.cpp under
#                   qemu (libFuzzer does not run there): it replays every corpus input, then
#                   mutations of them. Left out when the cross compiler or qemu is missing.
# Seeds come from fuzz/corpus/<target>/; what a run adds goes to build-fuzz/corpus/ and
# crashes to build-fuzz/artifacts/. The script ends non-zero if any target finds a fault.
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
have_arm64() { command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64-static >/dev/null; }
if [ ${#targets[@]} -eq 0 ]; then
  targets=(match-x86 match-sse41 match-fallback unicode)
  if have_arm64; then targets+=(match-neon); else echo "fuzz.sh: no aarch64 cross compiler or qemu: match-neon left out"; fi
fi

CXX="${FUZZ_CXX:-clang++}"
out=build-fuzz
mkdir -p "$out/bin" "$out/artifacts"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

build() {
  local target="$1" sources extra=()
  case "$target" in
    match-x86) ;;
    match-sse41) extra=(-march=x86-64-v2) ;;
    match-fallback) extra=(-DTROVEK_SIMD_FALLBACK) ;;
    unicode|match-neon) ;;
    *) echo "fuzz.sh: unknown target $target" >&2; return 2 ;;
  esac
  if [ "$target" = match-x86 ]; then
    # The library exactly as CMake builds it (its kernels have their own flags), then the target.
    local lib="$out/cmake-x86"
    CXX="$CXX" cmake -S . -B "$lib" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVEK_BUILD_ADDON=OFF \
      -DTROVEK_BUILD_TESTS=OFF -DTROVEK_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER="$CXX" \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
      >"$out/cmake-x86.log" 2>&1 || { cat "$out/cmake-x86.log" >&2; return 1; }
    cmake --build "$lib" --target trovek_matcher --parallel "$(nproc 2>/dev/null || echo 2)" >>"$out/cmake-x86.log" 2>&1 \
      || { tail -n 40 "$out/cmake-x86.log" >&2; return 1; }
    "$CXX" "${flags[@]}" -Imatcher/include -Imatcher/src fuzz/match_fuzzer.cpp "$lib/matcher/libtrovek_matcher.a" \
      -o "$out/bin/$target"
  elif [ "$target" = match-neon ]; then
    # Only the header of libFuzzer's helper, from clang's resource folder.
    mkdir -p "$out/arm64/include"
    ln -sfn "$(clang++ -print-resource-dir)/include/fuzzer" "$out/arm64/include/fuzzer"
    aarch64-linux-gnu-g++ -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined \
      -I"$out/arm64/include" -Imatcher/include -Imatcher/src fuzz/replay_main.cpp fuzz/match_fuzzer.cpp \
      $(find matcher/src -name '*.cpp' | sort) -o "$out/bin/$target"
  elif [ "$target" = unicode ]; then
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
  declare -A budget=([match-x86]=20 [match-sse41]=12 [match-fallback]=8 [unicode]=15 [match-neon]=15)
  jobs=1
else
  declare -A budget=([match-x86]=$seconds [match-sse41]=$seconds [match-fallback]=$seconds [unicode]=$seconds [match-neon]=$seconds)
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
  if [ "$t" = match-neon ]; then
    # Some 30 to 60 inputs a second under the emulator with the sanitizers on: the count
    # of mutations stands in for the time budget.
    mkdir -p "$out/arm64/run"
    rate=$([ "$mode" = ci ] && echo 60 || echo 30)
    if (cd "$out/arm64/run" && ASAN_OPTIONS=detect_leaks=0 qemu-aarch64-static -L /usr/aarch64-linux-gnu \
          "../../bin/$t" --mutations=$(( budget[$t] * rate )) --seed="$RANDOM" "../../../$seeds" "../../corpus/match") >"$log" 2>&1; then
      status=ok
    else
      status=FAILED
      failed+=("$t")
      tail -n 40 "$log" >&2
      cp "$out"/arm64/run/replay-crash-* "$out/artifacts/" 2>/dev/null || true
    fi
    runs=$(grep -Eo 'replay: [0-9]+' "$log" | grep -Eo '[0-9]+' || echo 0)
    total=$(( total + runs ))
    echo "fuzz.sh: $t $status, $runs executions (log: $log)"
    continue
  fi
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
echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: faults found by ${failed[*]}; reproducers in $out/artifacts/" >&2
  exit 1
fi
