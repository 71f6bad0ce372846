#!/usr/bin/env python3
"""What instances cost in Ardour 7 beyond their audio work: a headless session of N stereo tracks playing audio, one
instance on each, no editor open, measured from outside the process, against Calf Saturator and no plug-in in the
same run.

Ardour runs through its Lua interpreter (ardour7-lua, Dummy backend, 48 kHz, 512-sample periods) on a private HOME,
where the built bundles are installed as tools/run.sh installs them and whose Settings.ini sets the oversampling
factor. Each case opens the same session (N tracks, each a region of test audio), inserts its plug-in on every track,
rolls, and after a warm-up the driver reads every thread's CPU time (/proc/PID/task/*/schedstat, nanoseconds) and the
engine thread's involuntary context switches (/proc/PID/task/TID/status) at the start and end of a window. The cases
run in turn, the whole round repeated; each figure is the median of the rounds.

Printed per case: the engine thread's CPU, the CPU of every other thread ("outside the engine thread") and of the
whole process, per second of audio, per instance with the no-plug-in case subtracted (1 ms/s is 0.1 % of a core), and
how often a second the engine thread was interrupted (involuntary switches, not per instance). Each plug-in is also
measured with one instance: the framework's plug-in message thread (JUCE 7's on Linux wakes every millisecond to poll
its queue, once per plug-in binary in the process, whatever the number of instances) costs the same with one instance
as with N, so the second table splits the cost outside the engine thread into that fixed part (one instance against
none) and what each further instance adds ((N instances - one instance) / (N - 1)).

Usage: idle_cost.py --lv2 BUNDLE --vst3 BUNDLE [--tracks 32] [--factor 2] [--rounds 3] [--seconds 20]
                    [--warmup 8] [--workdir DIR]
Exit 77 when Ardour, sox or Calf Saturator is missing.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
LUA = HERE.parent.parent / "tests" / "host" / "ardour"
RATE = 48000
BLOCK = 512
ZUNDREL_URI = "http://quellmoor.com/plugins/zundrel"
CALF_URI = "http://calf.sourceforge.net/plugins/Saturator"
CALF_BUNDLE = Path("/usr/lib/lv2/calf.lv2")
# Seconds of audio on each track: the warm-up and the window must end before it does.
CLIP_SECONDS = 60
SKIPPED = 77


def settings_ini(factor):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="guiSize" val="2"/>\n'
            f'  <VALUE name="Oversampling" val="{factor}"/>\n</PROPERTIES>\n')


def prepare(work, args):
    home = work / "home"
    (home / "Documents" / "Quellmoor" / "Zundrel").mkdir(parents=True)
    (home / "Documents" / "Quellmoor" / "Zundrel" / "Settings.ini").write_text(settings_ini(args.factor))
    shutil.copytree(args.lv2, home / ".lv2" / Path(args.lv2).resolve().name)
    shutil.copytree(args.vst3, home / ".vst3" / Path(args.vst3).resolve().name)
    for folder in ("config", "cache", "data", "logs"):
        (work / folder).mkdir()
    return dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"),
                XDG_DATA_HOME=str(work / "data"), LV2_PATH=f"{home / '.lv2'}:/usr/lib/lv2", ZUNDREL_LUA=str(LUA),
                RATE=str(RATE), BLOCK=str(BLOCK), SESSION_DIR=str(work / "session"), SESSION_NAME="idle")


def ardour_command(script):
    command = ["ardour7-lua", str(script)]
    # Without a display JUCE's X11 code connects to ":0.0", whatever runs there: a private one instead.
    return command if os.environ.get("DISPLAY") else ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"] + command


def make_session(work, environment, tracks):
    """The session, its sources replaced by links to one two-channel clip (one file per channel)."""
    length = CLIP_SECONDS * RATE
    log = work / "logs" / "session.log"
    with open(log, "w") as out:
        code = subprocess.run(ardour_command(HERE / "idle_session.lua"), stdout=out, stderr=subprocess.STDOUT,
                              env=dict(environment, TRACKS=str(tracks), LENGTH=str(length))).returncode
    sources = re.findall(r"^SOURCE (\d) (.*)$", log.read_text(errors="replace"), re.M)
    if code != 0 or len(sources) != 2 * tracks:
        sys.exit(f"making the session failed (exit {code}, {len(sources)} sources; log {log})")
    clips = []
    for channel, tone in enumerate((220, 330)):
        clip = work / f"clip-{channel}.wav"
        subprocess.run(["sox", "-V1", "-n", "-r", str(RATE), "-c", "1", "-e", "floating-point", "-b", "32", str(clip),
                        "synth", f"{length}s", "pinknoise", "synth", "sine", "mix", str(tone), "gain", "-12"],
                       check=True)
        clips.append(clip)
    for channel, path in sources:
        os.remove(path)
        os.symlink(clips[int(channel)], path)
    shutil.rmtree(work / "session" / "peaks", ignore_errors=True)


def luasession_pid(session_leader):
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            name, fields = stat.read_text().rsplit(")", 1)
        except OSError:
            continue
        if name.endswith("(luasession") and int(fields.split()[3]) == session_leader:
            return int(stat.parent.name)
    return None


def sample(pid):
    """Per thread: name, nanoseconds on a CPU, involuntary switches."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            nanoseconds = int((task / "schedstat").read_text().split()[0])
            involuntary = int(re.search(r"nonvoluntary_ctxt_switches:\s*(\d+)", (task / "status").read_text()).group(1))
        except (OSError, AttributeError):
            continue
        threads[int(task.name)] = (name, nanoseconds, involuntary)
    return threads


def engine_thread(before, after):
    """The thread that runs the Dummy backend's process cycle: the one that spent the most CPU in the window."""
    return max((tid for tid in after if tid in before), key=lambda tid: after[tid][1] - before[tid][1])


def measure(work, environment, case, args):
    label, kind, plugin, instances = case
    play_seconds = args.warmup + args.seconds + 2
    log = work / "logs" / f"{label.replace(' ', '-')}-{time.monotonic_ns()}.log"
    with open(log, "w") as out:
        process = subprocess.Popen(ardour_command(HERE / "idle_play.lua"), stdout=out, stderr=subprocess.STDOUT,
                                   env=dict(environment, PLUGIN_TYPE=kind, PLUGIN_ID=plugin, PLAY_S=str(play_seconds),
                                            INSTANCES=str(instances)),
                                   start_new_session=True)
        try:
            deadline = time.monotonic() + 300
            while "STAGE rolling" not in log.read_text(errors="replace"):
                if process.poll() is not None or time.monotonic() > deadline:
                    sys.exit(f"{label}: Ardour did not start rolling (log {log})")
                time.sleep(0.2)
            time.sleep(args.warmup)
            pid = luasession_pid(process.pid)
            start, begun = sample(pid), time.monotonic()
            time.sleep(args.seconds)
            end, ended = sample(pid), time.monotonic()
            process.wait(timeout=120)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
    text = log.read_text(errors="replace")
    inserted = int(re.search(r"^INSERTED (\d+)$", text, re.M).group(1))
    if inserted != (0 if kind == "NONE" else instances):
        sys.exit(f"{label}: {inserted} instances inserted (log {log})")
    seconds = ended - begun
    engine = engine_thread(start, end)
    common = [tid for tid in end if tid in start]
    total = sum(end[tid][1] - start[tid][1] for tid in common)
    engine_ns = end[engine][1] - start[engine][1]
    return {"engine": engine_ns / seconds / 1e6, "outside": (total - engine_ns) / seconds / 1e6,
            "process": total / seconds / 1e6,
            "switches": (end[engine][2] - start[engine][2]) / seconds, "engine_name": end[engine][0]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--tracks", type=int, default=32)
    parser.add_argument("--factor", type=int, default=2)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--warmup", type=float, default=6)
    parser.add_argument("--workdir", default="build/ardour-idle")
    args = parser.parse_args()

    missing = [tool for tool in ["ardour7-lua", "sox"] + ([] if os.environ.get("DISPLAY") else ["xvfb-run"])
               if shutil.which(tool) is None] + ([] if CALF_BUNDLE.is_dir() else ["calf-plugins"])
    if missing:
        print(f"SKIP: not installed: {', '.join(missing)}")
        return SKIPPED

    work = Path(args.workdir).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    environment = prepare(work, args)
    subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", str(work / "home" / ".vst3" / "Zundrel.vst3")],
                   env=dict(environment, LD_LIBRARY_PATH="/usr/lib/ardour7"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.STDOUT, check=True)
    make_session(work, environment, args.tracks)

    n = args.tracks
    cases = [("no plug-in", "NONE", "", 0), ("Calf Saturator", "LV2", CALF_URI, n),
             (f"Zundrel LV2 x{args.factor}", "LV2", ZUNDREL_URI, n),
             (f"Zundrel VST3 x{args.factor}", "VST3", "Zundrel", n),
             (f"Zundrel LV2 x{args.factor}, one instance", "LV2", ZUNDREL_URI, 1),
             (f"Zundrel VST3 x{args.factor}, one instance", "VST3", "Zundrel", 1)]
    results = {case[0]: [] for case in cases}
    for round_index in range(1, args.rounds + 1):
        for case in cases:
            result = measure(work, environment, case, args)
            results[case[0]].append(result)
            print(f"round {round_index} {case[0]}: engine {result['engine']:.1f} ms/s, outside {result['outside']:.1f} "
                  f"ms/s, process {result['process']:.1f} ms/s, engine thread '{result['engine_name']}' interrupted "
                  f"{result['switches']:.1f}/s", flush=True)

    medians = {label: {key: statistics.median(r[key] for r in runs) for key in ("engine", "outside", "process",
                                                                                "switches")}
               for label, runs in results.items()}
    none = medians["no plug-in"]
    print(f"\nN = {args.tracks}, medians of {args.rounds} rounds, {args.seconds:.0f} s windows; CPU per second of audio "
          "per instance, the no-plug-in case subtracted\n")
    print(f"| N = {args.tracks} | Ardour's engine thread | outside the engine thread | whole process "
          "| engine thread interrupted (involuntary switches/s) |")
    print("|---|---|---|---|---|")
    for label, values in medians.items():
        if label.endswith("one instance"):
            continue
        if label == "no plug-in":
            print(f"| no plug-in | {values['engine']:.1f} ms/s in all | {values['outside']:.1f} ms/s in all "
                  f"| {values['process']:.1f} ms/s in all | {values['switches']:.1f} |")
            continue
        per = {key: (values[key] - none[key]) / args.tracks for key in ("engine", "outside", "process")}
        print(f"| {label} | {per['engine']:.2f} ms/s | {per['outside']:.3f} ms/s | {per['process']:.2f} ms/s "
              f"| {values['switches']:.1f} |")
    print(f"\nOutside the engine thread: the fixed part (one instance against none) and what each further instance "
          f"adds\n\n| | fixed | per further instance |\n|---|---|---|")
    for fmt in ("LV2", "VST3"):
        many, one = medians[f"Zundrel {fmt} x{args.factor}"], medians[f"Zundrel {fmt} x{args.factor}, one instance"]
        print(f"| Zundrel {fmt} x{args.factor} | {one['outside'] - none['outside']:.1f} ms/s "
              f"| {(many['outside'] - one['outside']) / (args.tracks - 1):.3f} ms/s |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
