#!/usr/bin/env python3
"""Times the built LV2 in the lilv benchmark host beside Calf Saturator and prints the figures as tables.

Every case is one run of zundrel_lilv_bench pinned to one core (taskset): Calf Saturator, the LV2 at oversampling
factors 1, 2 and 16 (stereo, 48 kHz, 512-frame blocks, default settings), then idle instances: one instance on
digital silence after it settled, at each factor, against the busy one, and 64 silent instances against two busy
ones at x1. The cases run in turn, the whole round repeated; each figure is the best of the rounds.

The factor is not a parameter of the plug-in but a per-machine setting: each factor gets a throw-away HOME whose
documents folder holds a Settings.ini with it, and the latency the plug-in reports proves that it was read.

Usage: compare_with_calf.py [--bundle Zundrel.lv2] [--before Zundrel.lv2] [--host zundrel_lilv_bench]
                            [--repeats R] [--seconds S] [--core C] [--smoke]
--before measures a second build of the LV2 (an older one) case by case in turn with --bundle, and adds how many
times less CPU each case takes in --bundle.
--smoke runs every case for one block, once, on any core, and checks only that each ran as asked (exit 77 when
Calf Saturator is not installed); it is the ctest of the host and of this script.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ZUNDREL_URI = "http://quellmoor.com/plugins/zundrel"
CALF_URI = "http://calf.sourceforge.net/plugins/Saturator"
FACTORS = (1, 2, 16)
# The latency the LV2 reports at each factor: whole samples of the oversampler's delay.
LATENCY = {1: 0, 2: 3, 4: 4, 8: 5, 16: 5}
NOT_ON_LV2_PATH = 2
SKIPPED = 77


class Case:
    def __init__(self, label, factor=None, instances=1, silent=False, bundle=0):
        self.label = label
        self.factor = factor  # None: Calf Saturator
        self.instances = instances
        self.silent = silent
        self.bundle = bundle  # index into the bundles measured
        self.best = None  # the run with the least CPU time
        self.nonzero_out = 0  # the most instances of a run that wrote non-zero samples after the measured span

    def record(self, result):
        if self.best is None or result["cpu_s"] < self.best["cpu_s"]:
            self.best = result
        self.nonzero_out = max(self.nonzero_out, int(result["nonzero_out"]))


class ZundrelCases:
    """The cases of one build of the LV2."""

    def __init__(self, bundle, name):
        self.name = name
        self.busy = [Case(f"Zundrel x{factor}", factor, bundle=bundle) for factor in FACTORS]
        self.silent = [Case(f"Zundrel x{factor} silent", factor, silent=True, bundle=bundle) for factor in FACTORS]
        self.two_busy = Case("Zundrel x1, 2 busy", 1, instances=2, bundle=bundle)
        self.many_silent = Case("Zundrel x1, 64 silent", 1, instances=64, silent=True, bundle=bundle)

    def all(self):
        return self.busy + self.silent + [self.two_busy, self.many_silent]


def settings_ini(factor):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="guiSize" val="2"/>\n'
            f'  <VALUE name="Oversampling" val="{factor}"/>\n</PROPERTIES>\n')


def make_homes(folder, bundles):
    """One folder per bundle to put on LV2_PATH, holding a copy of it, and one HOME per factor with its
    Settings.ini."""
    lv2_paths = []
    for index, bundle in enumerate(bundles):
        lv2_path = os.path.join(folder, f"lv2-{index}")
        shutil.copytree(bundle, os.path.join(lv2_path, os.path.basename(os.path.normpath(bundle))))
        lv2_paths.append(lv2_path)
    homes = {}
    for factor in FACTORS:
        home = os.path.join(folder, f"home-x{factor}")
        settings_folder = os.path.join(home, "Documents", "Quellmoor", "Zundrel")
        os.makedirs(settings_folder)
        with open(os.path.join(settings_folder, "Settings.ini"), "w") as file:
            file.write(settings_ini(factor))
        homes[factor] = home
    homes[None] = os.path.join(folder, "home-calf")
    os.makedirs(homes[None])
    return lv2_paths, homes


def run(case, args, lv2_paths, homes, timing):
    env = dict(os.environ, HOME=homes[case.factor])
    env.pop("XDG_CONFIG_HOME", None)
    if case.factor is None:
        env.pop("LV2_PATH", None)  # lilv's default path, where Debian installs Calf
        uri = CALF_URI
    else:
        env["LV2_PATH"] = lv2_paths[case.bundle]  # the bundle under test and nothing else
        uri = ZUNDREL_URI
    pinning = ["taskset", "-c", str(args.core)] if args.core >= 0 else []
    command = pinning + [args.host, "--instances", str(case.instances)] + timing
    if case.silent:
        command.append("--silent")
    command.append(uri)
    completed = subprocess.run(command, env=env, capture_output=True, text=True)
    if completed.returncode == NOT_ON_LV2_PATH and case.factor is None:
        sys.stderr.write(f"Calf Saturator is not installed (apt-get install calf-plugins)\n{completed.stderr}")
        sys.exit(SKIPPED if args.smoke else 1)
    if completed.returncode != 0:
        sys.exit(f"{case.label}: {' '.join(command)} failed ({completed.returncode}):\n{completed.stderr}")
    if completed.stderr:
        sys.stderr.write(f"{case.label}: {completed.stderr}")

    result = {}
    for pair in completed.stdout.split():
        key, value = pair.split("=", 1)
        result[key] = value if key == "input" else float(value)
    expected = -1 if case.factor is None else LATENCY[case.factor]
    if result["latency"] != expected:
        sys.exit(f"{case.label}: latency {result['latency']:.0f}, expected {expected}: "
                 "the oversampling factor in Settings.ini was not picked up")
    return result


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def print_table(calf, zundrel):
    print(f"{zundrel.name}:")
    print(f"{'plug-in':<28}{'x realtime':>12}{'vs Calf':>10}")
    print(f"{calf.label:<28}{calf.best['x_realtime']:>12.1f}{1:>10.2f}")
    for case in zundrel.busy:
        print(f"{case.label:<28}{case.best['x_realtime']:>12.1f}"
              f"{case.best['x_realtime'] / calf.best['x_realtime']:>10.2f}")
    print()
    # The last column: how many instances still wrote a sample other than exact zero after the measured span.
    print(f"{'idle instance':<28}{'CPU s':>12}{'x realtime':>12}{'of busy':>10}{'thread CPU s':>14}{'non-0 out':>11}")
    for busy_case, silent_case in zip(zundrel.busy, zundrel.silent):
        for case in (busy_case, silent_case):
            share = case.best["cpu_s"] / busy_case.best["cpu_s"]
            nonzero = case.nonzero_out if case.silent else ""
            print(f"{case.label:<28}{case.best['cpu_s']:>12.4f}{case.best['x_realtime']:>12.1f}"
                  f"{100 * share:>9.1f}%{case.best['thread_cpu_s']:>14.4f}{nonzero:>11}")
    print()
    print(f"{'many instances':<28}{'CPU s':>12}{'thread CPU s':>14}{'non-0 out':>11}")
    for case in (zundrel.two_busy, zundrel.many_silent):
        nonzero = case.nonzero_out if case.silent else ""
        print(f"{case.label:<28}{case.best['cpu_s']:>12.4f}{case.best['thread_cpu_s']:>14.4f}{nonzero:>11}")
    ratio = zundrel.many_silent.best["cpu_s"] / zundrel.two_busy.best["cpu_s"]
    print(f"{zundrel.many_silent.instances} silent / {zundrel.two_busy.instances} busy: {ratio:.2f} "
          f"({'less' if ratio < 1 else 'more'} CPU than the busy pair)")
    print()


def print_speed_ups(before, after):
    """After against before, case by case: how many times less CPU the same work takes."""
    print(f"{after.name} against {before.name} (CPU before / CPU after):")
    for old, new in zip(before.all(), after.all()):
        print(f"{new.label:<28}{old.best['cpu_s'] / new.best['cpu_s']:>8.2f} x")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", default=os.path.join(ROOT, "build/Zundrel_artefacts/Release/LV2/Zundrel.lv2"))
    parser.add_argument("--before", help="another build's bundle, measured in turn with --bundle in the same run")
    parser.add_argument("--host", default=os.path.join(ROOT, "build/benchmarks/lilv/zundrel_lilv_bench"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60.0, help="seconds of audio measured per instance")
    parser.add_argument("--core", type=int, default=1, help="the core to run on (-1: any)")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    for path, what in ((args.bundle, "bundle"), (args.before, "bundle"), (args.host, "host")):
        if path and not os.path.exists(path):
            sys.exit(f"no {what} at {path}")
    if args.smoke:
        args.repeats = 1
        args.core = -1
        timing = ["--seconds", "0.01", "--warm-up", "0", "--settle", "0"]
    else:
        timing = ["--seconds", str(args.seconds)]

    calf = Case("Calf Saturator")
    builds = [ZundrelCases(0, f"this build ({args.bundle})")]
    if args.before:
        builds.insert(0, ZundrelCases(1, f"before ({args.before})"))
    # Calf first, then each case for every build in turn, so that the builds see the same machine.
    every_case = [calf] + [case for cases in zip(*(build.all() for build in builds)) for case in cases]

    load_before = load_average()
    with tempfile.TemporaryDirectory(prefix="zundrel-lilv-bench-") as folder:
        lv2_paths, homes = make_homes(folder, [args.bundle] + ([args.before] if args.before else []))
        for _ in range(args.repeats):
            for case in every_case:
                case.record(run(case, args, lv2_paths, homes, timing))
    load_after = load_average()

    if args.smoke:
        for case in every_case:
            print(f"ok {case.label}: {case.best['instances']:.0f} instance(s), latency {case.best['latency']:.0f}")
        return
    print(f"lilv host, stereo, 48 kHz, 512-frame blocks, default settings, one core (taskset -c {args.core}), "
          f"{calf.best['audio_s']:.0f} s of audio per instance, best of {args.repeats}")
    print(f"load average before {load_before}, after {load_after}")
    print()
    for build in builds:
        print_table(calf, build)
    if args.before:
        print_speed_ups(*builds)


if __name__ == "__main__":
    main()
