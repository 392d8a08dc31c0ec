#!/usr/bin/env bash
# Benchmarks, on Linux: the mirroring in memory (Google Benchmark), then the
# whole tool against the reference program on large files and a directory of
# 10,000 small ones, and against the ways a user of Pillow or numpy would do
# the job, where Debian's python3-pil and python3-numpy are installed; as
# root, also a large sheet on tmpfs, a huge-page tmpfs and ext4 after a cold
# read, beside the buffered yardstick (bench/storage_cases.py).
# Builds a release build in build-bench/ first. Extra arguments go to
# bench/whole_process.py (for instance --runs 21); with --check, a missed
# target fails the script. A benchmark that fails always does.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
for argument in "$@"; do
    [ "$argument" = --check ] && check=true
done
bash scripts/install-missing.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTROVA_BUILD_TESTS=OFF
cmake --build build-bench -j"$(nproc 2>/dev/null || echo 2)"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
echo "== in memory: 64 MiB span, bytes per second =="
build-bench/bench/kestrova_mirror_benchmark --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_filter='.' >"$report"
missed=0
python3 -c '
import json, sys
report = json.load(sys.stdin)
# Keep the medians of the repetitions, under the plain names.
report["benchmarks"] = [dict(b, name=b["run_name"]) for b in report["benchmarks"]
                        if b.get("aggregate_name") == "median"]
json.dump(report, sys.stdout)' <"$report" | python3 bench/memory_table.py || missed=1

echo
echo "== whole process: paired runs, medians =="
# Debian's Python, where python3-pil and python3-numpy put Pillow and numpy.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" bench/whole_process.py --tool build-bench/kestrova \
    --limit build-bench/bench/kestrova_limit_pass "$@"
# Large sheets where they lie (tmpfs, a huge-page tmpfs, ext4 after a cold
# read), beside the buffered yardstick: it mounts what it measures on, so
# only as root.
if [ "$(id -u)" -eq 0 ]; then
    echo
    echo "== large sheets where they lie: paired runs, medians =="
    "$python" bench/storage_cases.py --tool build-bench/kestrova \
        --buffered build-bench/bench/kestrova_buffered_pass --limit build-bench/bench/kestrova_limit_pass
fi
if $check && [ "$missed" -ne 0 ]; then
    echo "missed: a tile width slower in memory than the byte-pair loop" >&2
    exit 1
fi
