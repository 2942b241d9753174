#!/usr/bin/env python3
"""Runs the analysis benchmark in one process on one pinned core and prints the medians: own FFT
against FFTW per size, and each analysis block against its hop."""
import argparse
import json
import os
import statistics
import subprocess
import sys

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--bench", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin", "analysis_bench"))
parser.add_argument("--cpu", type=int, default=0, help="core to pin the run to")
parser.add_argument("--repetitions", type=int, default=9)
parser.add_argument("--min-time", default="0.2")
parser.add_argument("--filter", default="Fft|AnalysisBlock")
parser.add_argument("--path", choices=["baseline", "avx2", "avx512"],
                    help="the widest instruction set the transforms and kernels may take (default: the processor's)")
parser.add_argument("--statistic", choices=["median", "min"], default="median",
                    help="min is steadier on a busy machine")
args = parser.parse_args()

command = ["taskset", "-c", str(args.cpu), args.bench, f"--benchmark_filter={args.filter}",
           f"--benchmark_repetitions={args.repetitions}", f"--benchmark_min_time={args.min_time}",
           "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"]
if args.path:
    command.append(f"--fft_path={args.path}")
load_before = os.getloadavg()
run = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
load_after = os.getloadavg()

times = {}  # (name, size) -> list of real times in ns
for b in run["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name, size = b["run_name"].split("/")[:2]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    times.setdefault((name, int(size)), []).append(b["real_time"] * scale)
pick = statistics.median if args.statistic == "median" else min
median = {key: pick(v) for key, v in times.items()}

print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f}; "
      f"{args.statistic} of {args.repetitions} repetitions, core {args.cpu}, path {args.path or 'widest'}")
print(f"{'size':>6} {'own real':>10} {'fftw r2c':>10} {'ratio':>6} {'own cplx':>10} {'fftw c2c':>10} {'ratio':>6}")
worst = 0.0
for size in sorted({s for (n, s) in median if n == "BM_OwnRealFft"}):
    row = [median.get((n, size)) for n in ("BM_OwnRealFft", "BM_FftwRealFft", "BM_OwnComplexFft", "BM_FftwComplexFft")]
    if None in row:
        print(f"{size:>6} (FFTW not built in)")
        continue
    r1, r2 = row[0] / row[1], row[2] / row[3]
    worst = max(worst, r1, r2)
    print(f"{size:>6} {row[0] / 1e3:>8.2f}us {row[1] / 1e3:>8.2f}us {r1:>6.2f} "
          f"{row[2] / 1e3:>8.2f}us {row[3] / 1e3:>8.2f}us {r2:>6.2f}")
if worst:
    print(f"worst ratio {worst:.2f}")
for size in sorted(s for (n, s) in median if n == "BM_AnalysisBlock"):
    hop = size / 2 / 48000 * 1e9
    t = median[("BM_AnalysisBlock", size)]
    print(f"block {size:>5}: {t / 1e3:8.1f}us = {100 * t / hop:.3f} % of its {hop / 1e6:.1f} ms hop")
sys.exit(0)
