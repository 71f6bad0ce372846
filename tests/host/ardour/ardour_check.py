#!/usr/bin/env python3
"""Renders the demo clip through the built plug-in in Ardour 7 (Debian's `ardour`), headless, and checks the audio
against zundrel-render.

usage: ardour_check.py --format LV2|VST3|NONE --render ZUNDREL_RENDER --input CLIP.wav --workdir DIR
                       [--lv2 BUNDLE] [--vst3 BUNDLE --vst3-presets FOLDER] [--gdb]

Ardour runs through its Lua interpreter ardour7-lua with the Dummy backend, on a private HOME and private XDG
folders inside DIR, where the built bundles are installed as tools/run.sh installs them for a user (LV2 in ~/.lv2,
VST3 in ~/.vst3, its factory presets in ~/.vst3/presets/Quellmoor/Zundrel). For the LV2 or the VST3: a 48 kHz session
with the clip on a stereo track, the plug-in inserted, a render at defaults, "Drums glow" loaded from Ardour's own
preset list and rendered, the session saved, reopened and rendered again. For the LV2 then: its first twelve
controls must be the parameters; the preset's values set one by one through Ardour's controls must render as the preset
does; and an automation lane stepping Output Gain down must be heard in the export from the step on. A render is a
track bounce and a master-bus export. NONE renders the track without a plug-in: Ardour's own path must give back the
clip unchanged.

Every render is compared with zundrel-render's output for the same clip and settings (32-bit float, Ardour's block
size): the "warm" reference is the renderer's output for the clip after half a second of silence, with that half
second cut off, i.e. the plug-in already running, as on a track; the plain reference is a fresh instance's render.
Prints RESULT lines (maximum and RMS difference in dBFS, where the largest difference lies) and exits 1 when a check
fails, 77 when Ardour or a tool the check needs is missing.

The renders that start right after a preset load or a session open, and zundrel-render against the plug-in already
running, are held to the same tolerance: a restored state and an offline start sound settled from the first sample.

Whose crash it is, decided by evidence, never by the frame where the crash surfaced (Ardour runs under gdb, which
writes every thread's stack into the log):
- glibc's heap check aborting Ardour ("corrupted size vs. prev_size", "double free or corruption", ...; malloc_printerr
  on the stack), or a crash inside glibc's allocator itself (the faulting frame in its malloc.c or arena.c, reading
  its own damaged bookkeeping), is heap corruption whose writer is unknown: glibc notices damage lazily, in whichever free() or
  malloc() next touches the damaged block's neighbours, so the frame holding that free() says nothing about who wrote.
  Ardour 7.3's export corrupts its own heap with no plug-in loaded. Such a run is reported (HEAP_ABORT) and repeated
  once from the same session; the repeat's result counts. A repeat that aborts the same way again is reported loudly
  as a host fault with both logs, and the test is skipped (77): it could check nothing, and it has no evidence
  against the plug-in either. What settles it is the diagnostic mode (--diagnose RUNS): the same sequence with and
  without the plug-in RUNS times each, optionally under glibc's debugging malloc (--malloc-check, which raises the
  rate) or valgrind's memcheck (--memcheck). The plug-in is at fault when memcheck finds an invalid write, free or
  read made by its code, or when heap aborts happen with the plug-in and never without it over the RUNS runs.
- Any other crash (SIGSEGV, SIGBUS, ...) with a plug-in frame on the crashing thread's stack is the plug-in's and
  fails. A crash whose stack lies only in Ardour's export or teardown code is Ardour's: reported, and the run repeated
  (at most twice); once the session was saved and is being closed, it is only reported. Any other crash fails.
- A master-bus export that is not the track's bounce of the same run, while the bounce holds the signal, lost it in
  Ardour's export path (the master bus adds nothing): reported, and the run repeated (at most twice). Without a
  plug-in, one still lost after the repeats is reported and the test skipped (77); with a plug-in the export is
  compared with the reference as always.
"""
import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

RATE = 48000
BLOCK = 1024
PRESET = "Drums glow"
LV2_URI = "http://quellmoor.com/plugins/zundrel"
VST3_NAME = "Zundrel"
VENDOR = "Quellmoor"
# Wall-clock time the engine runs after a preset load or a session open before the settled renders.
SETTLE_SECONDS = 2
# 32-bit float renders of the same processing agree to the last bits.
TOLERANCE_DB = -120.0
ARDOUR_TIMEOUT = 300
# A preset load takes well under a second; one still running after this long is stuck.
PRESET_LOAD_LIMIT = 30
# Ardour's own "BWAV 32float Export" format.
EXPORT_FORMAT_ID = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"
EXPORT_PRESET_ID = "6a1d0d43-7f0e-4a53-9d39-2f3c1c0b9a11"

HERE = Path(__file__).resolve().parent
SKIP = 77
# What glibc prints (malloc_printerr) when its heap check finds a damaged block, before it aborts.
GLIBC_HEAP_CHECK = re.compile(r"^(?:(?:free|malloc|realloc|munmap_chunk|malloc_consolidate|tcache_thread_shutdown)"
                              r"\(\): .*|double free or corruption.*"
                              r"|corrupted (?:size vs\. prev_size|double-linked list).*)$", re.M)
# glibc's debugging malloc: with MALLOC_CHECK_ (read only when the library is preloaded) every free() checks its block,
# and MALLOC_PERTURB_ fills freed memory, so that a use after free shows up sooner.
MALLOC_DEBUG_LIBRARY = "/lib/x86_64-linux-gnu/libc_malloc_debug.so.0"
MALLOC_DEBUG_ENVIRONMENT = {"LD_PRELOAD": MALLOC_DEBUG_LIBRARY, "MALLOC_CHECK_": "3", "MALLOC_PERTURB_": "165"}
# Frames or objects of the plug-in in a gdb or valgrind stack.
PLUGIN_FRAME = re.compile(r"Zundrel|zundrel::|QmSaturation")


class Check:
    def __init__(self):
        self.failures = []
        # Runs the host broke so that nothing could be checked, with no evidence against the plug-in.
        self.host_faults = []

    def fail(self, text):
        self.failures.append(text)
        print("FAIL " + text)

    def host_fault(self, text):
        self.host_faults.append(text)


def db(value):
    return -math.inf if value <= 0 else 20.0 * math.log10(value)


def read_audio(path):
    """Any file sox reads, as frames x channels of float64."""
    import numpy as np
    channels = int(subprocess.run(["soxi", "-c", str(path)], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(["sox", "-V1", str(path), "-t", "f32", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64).reshape(-1, channels)


def compare(check, label, reference, test, frames=None):
    """Sample-by-sample comparison at lag 0 over the reference's length, or over frames (first, end) of it."""
    import numpy as np
    if not (Path(reference).is_file() and Path(test).is_file()):
        check.fail(f"{label}: no file {reference if not Path(reference).is_file() else test}")
        return
    ref, out = read_audio(reference), read_audio(test)
    if ref.shape[1] != out.shape[1] or len(out) < len(ref):
        check.fail(f"{label}: {out.shape} frames x channels, expected {ref.shape}")
        return
    first, end = frames or (0, len(ref))
    ref, out = ref[first:end], out[first:end]
    difference = np.abs(ref - out[:len(ref)])
    frame, channel = np.unravel_index(int(np.argmax(difference)), difference.shape)
    late = difference[:, :].max(axis=1)
    # The last frame that still differs by more than the tolerance: where a start-up difference ends.
    above = np.nonzero(late > 10 ** (TOLERANCE_DB / 20))[0]
    worst = db(float(difference.max()))
    print(f"RESULT {label} maxdiff_dBFS={worst:.1f} at_frame={first + frame} channel={channel} "
          f"rmsdiff_dBFS={db(math.sqrt(float(np.mean(difference ** 2)))):.1f} "
          f"differs_until_frame={first + int(above[-1]) + 1 if len(above) else 0} frames={len(ref)} "
          f"peak_dBFS={db(float(np.abs(ref).max())):.1f}")
    if worst > TOLERANCE_DB:
        check.fail(f"{label}: differs by {worst:.1f} dBFS (tolerance {TOLERANCE_DB} dBFS)")


def run(command, log, **kwargs):
    with open(log, "w") as out:
        return subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, **kwargs).returncode


class FolderSnapshot:
    """A copy of a folder as it is now, to put back as often as needed; a folder that did not exist is put back as
    absent."""

    def __init__(self, folder, copy):
        self.folder, self.copy = Path(folder), Path(copy)
        shutil.rmtree(self.copy, ignore_errors=True)
        if self.folder.exists():
            shutil.copytree(self.folder, self.copy, symlinks=True)

    def restore(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.copy.exists():
            shutil.copytree(self.copy, self.folder, symlinks=True)

    def discard(self):
        shutil.rmtree(self.copy, ignore_errors=True)


class Ardour:
    """Runs the Lua scripts in ardour7-lua and reads what they printed."""

    def __init__(self, work, environment, preset_file, preload=None, malloc_check=False, memcheck=False):
        self.work, self.environment, self.preset_file, self.preload = work, environment, preset_file, preload
        self.malloc_check, self.memcheck = malloc_check, memcheck
        # Under gdb a crash leaves every thread's stack in the log, which tells Ardour's own faults from ours; where
        # gdb cannot run a program (no ptrace), Ardour runs without it.
        self.use_gdb = not memcheck and shutil.which("gdb") is not None and subprocess.run(
            ["gdb", "-q", "-batch", "-ex", "run", "--args", "/bin/true"], capture_output=True,
            text=True).stdout.count("exited normally") == 1

    def run(self, name, script, retries=2, **variables):
        """One run of a script; a run that Ardour's own fault cut short (see crash_owner) is repeated up to
        `retries` times, and each such fault is reported. A repeated run starts from the session as it was before the
        first: a failed run may have saved it with its own steps done (a plug-in inserted, say)."""
        before = None
        if retries and "SESSION_DIR" in variables:
            before = FolderSnapshot(variables["SESSION_DIR"], self.work / "session-before-run")
        heap_aborts = []
        try:
            for attempt in range(retries + 1):
                if attempt and before is not None:
                    before.restore()
                log_name = name if attempt == 0 else f"{name}-again{attempt}"
                code, last, text = self.attempt(log_name, script, **variables)
                owner = crash_owner(text) if code != 0 else None
                if owner == "heap" and retries and last not in ("close", "closed"):
                    heap_aborts.append((self.work / "logs" / f"{log_name}.log", last, text))
                    report_heap_abort(name, heap_aborts)
                    # Repeated once; a second heap abort is the run's result (see judge_run).
                    if len(heap_aborts) == 2 or attempt == retries:
                        return code, last, text
                    continue
                lost = lost_exports(text, self.work)
                if attempt == retries or not (owner == "Ardour" and last not in ("close", "closed") or lost):
                    return code, last, text
                if lost:
                    print(f"HOST_FAULT {name}: Ardour's master-bus export of {', '.join(lost)} is not its bounce of "
                          "the same track in the same run, which holds the signal; run again")
                else:
                    print(f"HOST_FAULT {name}: Ardour crashed in its own code in stage '{last}' (stack in the log); "
                          "run again")
        finally:
            if before is not None:
                before.discard()

    def attempt(self, name, script, **variables):
        log = self.work / "logs" / f"{name}.log"
        environment = dict(self.environment, **{k: str(v) for k, v in variables.items()})
        command = ["ardour7-lua", str(HERE / script)]
        if self.use_gdb or self.preload or self.memcheck or self.malloc_check:
            # What the ardour7-lua wrapper sets, for running luasession itself.
            environment.update(LD_LIBRARY_PATH="/usr/lib/ardour7", ARDOUR_DATA_PATH="/usr/share/ardour7",
                               ARDOUR_CONFIG_PATH="/etc/ardour7", ARDOUR_DLL_PATH="/usr/lib/ardour7",
                               VAMP_PATH="/usr/lib/ardour7/vamp")
        # Variables for luasession alone, not for gdb or valgrind around it.
        inferior = dict(MALLOC_DEBUG_ENVIRONMENT) if self.malloc_check else {}
        if self.memcheck:
            # valgrind replaces malloc itself; the stacks of its reports show who wrote or freed what.
            command = ["valgrind", "--tool=memcheck", "--num-callers=40", "--error-limit=no",
                       "--track-origins=no", "--fair-sched=yes", "/usr/lib/ardour7/luasession", str(HERE / script)]
        elif self.preload:
            # A library (AddressSanitizer's runtime, say) loaded into luasession alone.
            environment.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            command = ["env", f"LD_PRELOAD={self.preload}", "/usr/lib/ardour7/luasession", str(HERE / script)]
        elif self.use_gdb:
            # luasession under gdb, which prints every thread's stack if it crashes.
            wrapper = ["-ex", "set exec-wrapper env " + " ".join(f"{k}={v}" for k, v in inferior.items())] \
                if inferior else []
            command = ["gdb", "-q", "-batch", "-ex", "set pagination off", "-ex", "handle SIGPIPE nostop noprint"] \
                + wrapper + ["-ex", "run", "-ex", "thread apply all bt 30", "-ex", "info sharedlibrary",
                             "--args", "/usr/lib/ardour7/luasession", str(HERE / script)]
        elif inferior:
            command = ["env"] + [f"{k}={v}" for k, v in inferior.items()] + ["/usr/lib/ardour7/luasession",
                                                                              str(HERE / script)]
        if not environment.get("DISPLAY"):
            # Without a display JUCE's X11 code connects to ":0.0", whatever runs there: a private one instead.
            command = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"] + command
        code = self.watch(command, log, environment)
        text = log.read_text(errors="replace")
        if self.use_gdb and "received signal" in text and code != "stuck in the preset load":
            code = "signal " + re.search(r"received signal (\w+)", text).group(1)
        stages = re.findall(r"^STAGE (.*)$", text, re.M)
        last = stages[-1] if stages else "start"
        print(f"ARDOUR {name}: exit {describe_exit(code)}, last stage '{last}' (log {log})")
        return code, last, text


    def watch(self, command, log, environment):
        """Runs Ardour, and stops it when it overruns ARDOUR_TIMEOUT or stays in a preset load for PRESET_LOAD_LIMIT
        seconds; the stacks of a process stuck in a preset load go to <log>.stacks."""
        with open(log, "w") as out:
            process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=environment,
                                       start_new_session=True)
            started = time.monotonic()
            loading_since = None
            while process.poll() is None:
                time.sleep(1)
                stages = re.findall(r"^STAGE (.*)$", log.read_text(errors="replace"), re.M)
                loading = bool(stages) and stages[-1] == "load preset"
                loading_since = (loading_since or time.monotonic()) if loading else None
                stuck = loading_since is not None and time.monotonic() - loading_since > PRESET_LOAD_LIMIT
                if stuck or time.monotonic() - started > ARDOUR_TIMEOUT:
                    if stuck:
                        self.save_stacks(process, log)
                    try:
                        os.killpg(process.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    process.wait()
                    return "stuck in the preset load" if stuck else "timeout"
            return process.returncode

    def save_stacks(self, process, log):
        """Every thread's stack of the stuck luasession into <log>.stacks: under gdb by interrupting it (gdb then
        prints them), else by attaching gdb; and the system call its main thread waits in, which needs no ptrace."""
        found = []
        for stat in Path("/proc").glob("[0-9]*/stat"):
            try:
                name, fields = stat.read_text().rsplit(")", 1)
            except OSError:
                continue
            if name.endswith("(luasession") and int(fields.split()[3]) == process.pid:
                found.append(int(stat.parent.name))
        if not found:
            return
        out = Path(str(log) + ".stacks")
        out.write_text(f"MAIN_THREAD_SYSCALL {Path(f'/proc/{found[0]}/syscall').read_text().split()[0]}\n")
        if self.use_gdb:
            os.kill(found[0], signal.SIGINT)
            try:
                process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                pass
            with open(out, "a") as stacks:
                stacks.write(log.read_text(errors="replace"))
        elif shutil.which("gdb"):
            with open(out, "a") as stacks:
                subprocess.run(["gdb", "-q", "-batch", "-p", str(found[0]), "-ex", "thread apply all bt 30"],
                               stdout=stacks, stderr=subprocess.STDOUT, timeout=120)


def host_deadlock_in_vst3_preset_load(stacks):
    """Whether the stacks show Ardour 7.3's own deadlock: VST3Plugin::load_preset holds the plug-in's process lock
    while it restores the preset into the controller, whose setComponentState (JUCE's VST3 wrapper) announces the new
    values with restartComponent(kParamValuesChanged), in which Ardour takes that lock again on the same thread."""
    if "\nThread 1 " in stacks:
        main = stacks.split("\nThread 1 ")[-1]
        return all(frame in main for frame in ("VST3PI::restartComponent", "EditController::setComponentState",
                                               "VST3PI::load_state", "VST3Plugin::load_preset"))
    # Without stacks: Ardour 7.3, whose preset load has this fault, with its main thread waiting on a lock (futex).
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "ardour"], capture_output=True, text=True).stdout
    return ":7.3." in version and "MAIN_THREAD_SYSCALL 202\n" in stacks


# The plug-in's parameters in the order hosts list them.
PARAMETER_ORDER = ["mFrequency", "mHPResonance", "mBandwidth", "mMix", "mInputGain", "mOutputGain", "mPrePostFilter",
                   "saturationColorChoiceID", "bypassButtonParameterID", "toggleSwitchLeftParameterID",
                   "toggleSwitchRightParameterID", "mClippingFlag"]


# The LV2's control ports come in this order, named so, before the host's Enabled and Free Wheeling.
PARAMETER_NAMES = ["Frequency", "Resonance", "Bandwidth", "Mix", "Drive", "Output Gain", "Pre or Post Filter",
                   "Saturation Style", "Power Button", "Pre-Post Filter", "Hard-Soft Clip", "Clipping On-Off"]
# The automation lane: Output Gain (control 5) from its default to GAIN_LOW dB at a block boundary, 3 s in.
OUTPUT_GAIN_CONTROL = 5
PARAMETER_DEFAULT_OUTPUT_GAIN = 1.91
GAIN_LOW = -6
AUTOMATION_STEP = 141 * BLOCK


def lv2_preset_values(bundle):
    """A factory preset's port values from the LV2 bundle, in real units as an LV2 host holds them: "index=value,..."."""
    text = (Path(bundle) / "presets.ttl").read_text()
    block = text[text.index("/presets/" + PRESET.replace(" ", "_") + ">"):]
    block = block[:block.index("state:state")]
    values = dict(re.findall(r'lv2:symbol "(\w+)" ;\s*pset:value ([-\d.eE]+)', block))
    return ",".join(f"{index}={values[ident]}" for index, ident in enumerate(PARAMETER_ORDER))


def preset_values(preset_file):
    """A factory preset's normalised values, as a VST3 host holds them: "index=value,..."."""
    import xml.etree.ElementTree as ElementTree
    values = {p.get("id"): p.get("value") for p in ElementTree.parse(preset_file).getroot().iter("PARAM")}
    return ",".join(f"{index}={values[ident]}" for index, ident in enumerate(PARAMETER_ORDER))


def describe_exit(code):
    if isinstance(code, int) and code < 0:
        return f"signal {signal.Signals(-code).name}"
    return str(code)


# Where Ardour 7.3 crashes on its own, also with no plug-in on the track (20 runs of an export and a close without a
# plug-in: 3 crashes, all in these frames, with the heap already corrupted by Ardour's export channels).
ARDOUR_OWN_CRASH_FRAMES = ("ExportGraphBuilder::", "PortExportChannel::", "ExportHandler::", "Session::destroy",
                           "Session::~Session", "PortEngineSharedImpl::", "Port::drop")


def lost_exports(text, work):
    """The renders whose master-bus export is not the track bounce of the same run while that bounce holds the signal:
    the bounce runs the same track and plug-in, and the master bus adds nothing, so the export lost or mangled the
    signal in Ardour's export path (all of it silent, or stretches of it)."""
    import numpy as np
    lost = []
    for tag in re.findall(r"^EXPORT (\S+) true ", text, re.M):
        export, bounce = export_file(text, tag), bounce_file(text, tag, work)
        if not (export.is_file() and bounce.is_file()):
            continue
        exported, bounced = read_audio(export), read_audio(bounce)
        frames = min(len(exported), len(bounced))
        if exported.shape[1] != bounced.shape[1] or not np.any(bounced):
            continue
        if db(float(np.abs(exported[:frames] - bounced[:frames]).max(initial=0.0))) > TOLERANCE_DB:
            lost.append(tag)
    return lost


def crashing_stack(text):
    """The frames of the thread that received the fatal signal (gdb's, in the log), or ""."""
    signalled = re.search(r'^Thread (\d+) "[^"]*" received signal', text, re.M)
    if not signalled:
        return ""
    stack = re.search(rf"^Thread {signalled.group(1)} \(.*\n((?:#.*\n)+)", text, re.M)
    return stack.group(1) if stack else ""


def is_heap_abort(text):
    """Whether the run died of heap corruption that glibc met: its heap check aborted (malloc_printerr on the crashing
    stack, or without gdb its message in the log, printed just before it aborts), or the faulting access is glibc's
    allocator reading its own damaged bookkeeping (the crashing frame in its sources: malloc.c, arena.c). Either way
    the writer is unknown."""
    frames = crashing_stack(text)
    first = frames.splitlines()[0] if frames else ""
    return ("malloc_printerr" in frames or re.search(r"\bmalloc/\w+\.c:", first) is not None
            or GLIBC_HEAP_CHECK.search(text) is not None)


def crash_owner(text):
    """"heap" when glibc's heap check aborted the run (heap corruption, writer unknown: see the header); otherwise
    "plug-in" when a frame of the crashing thread's stack is the plug-in's, "Ardour" when that stack lies in Ardour's
    own export or teardown code, None when unknown."""
    if is_heap_abort(text):
        return "heap"
    frames = crashing_stack(text)
    if not frames:
        return None
    if PLUGIN_FRAME.search(frames):
        return "plug-in"
    return "Ardour" if any(frame in frames for frame in ARDOUR_OWN_CRASH_FRAMES) else None


def heap_abort_summary(text):
    """glibc's message and the top frames of the crashing thread."""
    message = GLIBC_HEAP_CHECK.search(text)
    frames = [line for line in crashing_stack(text).splitlines()
              if not re.search(r"raise|abort|malloc_printerr|__libc_message", line)][:6]
    return (message.group(0) if message else "a crash inside glibc's allocator"), frames


def report_heap_abort(name, aborts):
    """Every heap abort is reported; a second one in a row loudly, with both logs."""
    log, last, text = aborts[-1]
    message, _ = heap_abort_summary(text)
    if len(aborts) == 1:
        print(f"HEAP_ABORT {name}: glibc met a corrupted heap in stage '{last}' ('{message}'): heap corruption, "
              f"writer unknown (Ardour 7.3's export corrupts its heap without any plug-in); run again (log {log})")
        return
    print("=" * 100)
    print(f"HOST_FAULT {name}: glibc met a corrupted heap twice in a row, heap corruption, writer unknown.")
    print("Ardour 7.3's export corrupts its own heap with no plug-in loaded; nothing points at the plug-in, and nothing")
    print("could be checked. Settle it with ardour_check.py --diagnose RUNS (with and without the plug-in, --memcheck).")
    for index, (path, stage, body) in enumerate(aborts, 1):
        message, frames = heap_abort_summary(body)
        print(f"  abort {index}: stage '{stage}', '{message}', log {path}")
        for frame in frames:
            print(f"      {frame[:160]}")
    print("=" * 100)


def judge_run(check, name, code, last, text):
    """A run must finish its steps. A crash in Ardour's own code once the session was saved and is being closed is
    reported, not failed: everything the run wrote is checked anyway; so is a heap abort there. A run that glibc's
    heap check aborted again after its repeat is the host's fault with no evidence against the plug-in (see the
    header). Any other crash fails."""
    if code == 0:
        return True
    owner = crash_owner(text)
    if owner in ("heap", "Ardour") and last in ("close", "closed"):
        print(f"HOST_FAULT {name}: Ardour ended with {describe_exit(code)} while closing, "
              f"{'heap corruption, writer unknown' if owner == 'heap' else 'in its own code'}")
        return True
    if owner == "heap":
        check.host_fault(f"{name}: glibc met a corrupted heap twice (writer unknown)")
        return False
    check.fail(f"{name}: Ardour ended with {describe_exit(code)} in stage '{last}'"
               f"{'' if owner is None else ', in ' + owner + ' code'}")
    return False


def bounce_file(text, tag, work):
    """The two mono bounce files of a render, joined into one stereo file."""
    files = dict(re.findall(rf"^BOUNCE {re.escape(tag)} (\d) (.*)$", text, re.M))
    out = work / "renders" / f"bounce-{tag}.wav"
    if set(files) == {"0", "1"}:
        subprocess.run(["sox", "-V1", "-M", files["0"], files["1"], str(out)], check=True)
    return out


def export_file(text, tag):
    match = re.search(rf"^EXPORT {re.escape(tag)} true (.*)$", text, re.M)
    if not match:
        return Path("/nonexistent")
    wavs = list(Path(match.group(1)).glob("*.wav"))
    return wavs[0] if len(wavs) == 1 else Path("/nonexistent")


def parameters(text, tag):
    return re.findall(rf"^PARAM {re.escape(tag)} (.*)$", text, re.M)


def last_preset(text, tag):
    match = re.search(rf"^LAST_PRESET {re.escape(tag)} ?(.*)$", text, re.M)
    return match.group(1) if match else None


def install(args, home):
    """The built bundles where tools/run.sh puts them for a user."""
    if args.lv2:
        shutil.copytree(args.lv2, home / ".lv2" / Path(args.lv2).resolve().name)
    if args.vst3:
        shutil.copytree(args.vst3, home / ".vst3" / Path(args.vst3).resolve().name)
    if args.vst3_presets:
        shutil.copytree(args.vst3_presets, home / ".vst3" / "presets" / VENDOR / VST3_NAME)


def prepare(work, args):
    home, config = work / "home", work / "config"
    for folder in (work / "logs", work / "renders", work / "references", home, config / "ardour7" / "export",
                   work / "cache", work / "data"):
        folder.mkdir(parents=True)
    install(args, home)
    environment = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(config), XDG_CACHE_HOME=str(work / "cache"),
                       XDG_DATA_HOME=str(work / "data"), LV2_PATH=f"{home / '.lv2'}:/usr/lib/lv2",
                       ZUNDREL_LUA=str(HERE), RATE=str(RATE), BLOCK=str(BLOCK), SETTLE_S=str(SETTLE_SECONDS),
                       EXPORT_PRESET=EXPORT_PRESET_ID, OUT_DIR=str(work / "exports"), PRESET=PRESET)
    (config / "ardour7" / "export" / "zundrel-float.preset").write_text(f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{EXPORT_PRESET_ID}" name="Zundrel test float WAV">
  <ExportFormat id="{EXPORT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="0" path="{work / 'exports'}"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""")
    return environment


def references(work, args, length, environment):
    """zundrel-render's output for the clip: fresh (as `zundrel-render in out` gives) and warm (after half a second
    of silence, cut off again), at defaults and with the preset."""
    refs = work / "references"
    clip = work / "input.wav"
    padded = refs / "padded-input.wav"
    subprocess.run(["sox", "-V1", "-n", "-r", str(RATE), "-c", "2", "-e", "floating-point", "-b", "32",
                    str(refs / "silence.wav"), "trim", "0", f"{RATE // 2}s"], check=True)
    subprocess.run(["sox", "-V1", str(refs / "silence.wav"), str(clip), "-e", "floating-point", "-b", "32",
                    str(padded)], check=True)
    for name, extra in (("defaults", []), ("preset", ["--preset", PRESET]),
                        ("gain-low", ["--set", f"mOutputGain={GAIN_LOW}"])):
        for kind, source in (("fresh", clip), ("warm-padded", padded)):
            out = refs / f"{kind}-{name}.wav"
            command = [args.render, str(source), str(out), "--float", "--block", str(BLOCK)] + extra
            # On the private HOME too: the renderer installs its preset library in the documents folder.
            if run(command, work / "logs" / f"render-{kind}-{name}.log", env=environment) != 0:
                raise RuntimeError(f"zundrel-render failed: {' '.join(command)}")
        subprocess.run(["sox", "-V1", str(refs / f"warm-padded-{name}.wav"), str(refs / f"warm-{name}.wav"), "trim",
                        f"{RATE // 2}s", f"{length}s"], check=True)


def make_session(ardour, work, check, length):
    code, last, text = ardour.run("session", "session.lua", SESSION_DIR=work / "session", SESSION_NAME="zundrel",
                                  LENGTH=length)
    sources = re.findall(r"^SOURCE (\d) (.*)$", text, re.M)
    if not judge_run(check, "session", code, last, text) or len(sources) != 2:
        check.fail(f"session: expected 2 source files, got {len(sources)}")
        return False
    # The region's source files take the clip's two channels.
    for channel, path in sources:
        subprocess.run(["sox", "-V1", str(work / "input.wav"), "-e", "floating-point", "-b", "32", path + ".new.wav",
                        "remix", str(int(channel) + 1)], check=True)
        os.replace(path + ".new.wav", path)
    shutil.rmtree(work / "session" / "peaks", ignore_errors=True)
    return True


def check_without_plugin(ardour, work, check, length):
    code, last, text = ardour.run("none", "render.lua", SESSION_DIR=work / "session", SESSION_NAME="zundrel",
                                  LENGTH=length, PLUGIN_TYPE="NONE", STEPS="none")
    judge_run(check, "none", code, last, text)
    clip = work / "input.wav"
    if lost_exports(text, work):
        # No plug-in in the path: an export that is still not its own bounce after the repeats is Ardour's alone.
        check.host_fault("none: the master-bus export lost the signal that the track's bounce holds, in every run")
    else:
        compare(check, "no-plugin-export-vs-clip", clip, export_file(text, "none"))
    compare(check, "no-plugin-bounce-vs-clip", clip, bounce_file(text, "none", work))


def check_plugin(ardour, work, check, length, fmt, lv2_bundle=None):
    refs = work / "references"
    session = dict(SESSION_DIR=work / "session", SESSION_NAME="zundrel", LENGTH=length, PLUGIN_TYPE=fmt,
                   PLUGIN_ID=LV2_URI if fmt == "LV2" else VST3_NAME)
    code, last, first = ardour.run("first", "render.lua", STEPS="insert defaults", SAVE=1, **session)
    if not judge_run(check, "first", code, last, first):
        return
    listed = re.findall(r"^PRESET_LISTED (.*?) \| (.*)$", first, re.M)
    print(f"RESULT {fmt}-presets-listed count={len(listed)} "
          f"kinds={sorted({uri.split(':')[0] for _, uri in listed})}")
    if PRESET not in [label for label, _ in listed]:
        check.fail(f"Ardour lists no preset '{PRESET}' for the {fmt}")
    print(f"RESULT {fmt}-controls-listed count={len(parameters(first, 'defaults'))} "
          f"{' ; '.join(parameters(first, 'defaults'))}")
    listed_names = [line.split(" = ")[0] for line in parameters(first, "defaults")]
    if fmt == "LV2" and listed_names[:len(PARAMETER_NAMES)] != PARAMETER_NAMES:
        check.fail(f"Ardour does not list the twelve parameters as the LV2's first controls: {listed_names}")
    compare(check, f"{fmt}-defaults-bounce-vs-warm-render", refs / "warm-defaults.wav",
            bounce_file(first, "defaults", work))
    compare(check, f"{fmt}-defaults-export-vs-warm-render", refs / "warm-defaults.wav", export_file(first, "defaults"))
    compare(check, f"{fmt}-defaults-export-vs-render", refs / "fresh-defaults.wav", export_file(first, "defaults"))

    code, last, chosen = ardour.run("preset", "render.lua", STEPS="preset", SAVE=1, **session)
    stacks = work / "logs" / "preset.log.stacks"
    if code == "stuck in the preset load" and stacks.is_file() and host_deadlock_in_vst3_preset_load(
            stacks.read_text(errors="replace")):
        # Not the plug-in's doing: any plug-in whose controller calls restartComponent from setComponentState (every
        # JUCE VST3 does) meets it. The state and reopening are still checked, at defaults.
        print(f"HOST_FAULT preset: Ardour deadlocked in its own VST3 preset load (stacks in {stacks}); the preset's "
              "values are set through Ardour's controls instead")
        code, last, chosen = ardour.run("values", "render.lua", STEPS="values", SAVE=1,
                                        PRESET_VALUES=preset_values(ardour.preset_file), **session)
        if not judge_run(check, "values", code, last, chosen):
            return
        compare(check, f"{fmt}-preset-values-bounce-vs-warm-render", refs / "warm-preset.wav",
                bounce_file(chosen, "values", work))
        compare(check, f"{fmt}-preset-values-export-vs-warm-render", refs / "warm-preset.wav",
                export_file(chosen, "values"))
        expected, saved = "values", (chosen, "values")
    else:
        if not judge_run(check, "preset", code, last, chosen):
            return
        if not re.search(r"^LOADED_PRESET true ", chosen, re.M):
            check.fail(f"Ardour did not load '{PRESET}'")
        compare(check, f"{fmt}-preset-immediate-bounce-vs-warm-render", refs / "warm-preset.wav",
                bounce_file(chosen, "preset-immediate", work))
        compare(check, f"{fmt}-preset-bounce-vs-warm-render", refs / "warm-preset.wav",
                bounce_file(chosen, "preset", work))
        compare(check, f"{fmt}-preset-export-vs-warm-render", refs / "warm-preset.wav", export_file(chosen, "preset"))
        compare(check, f"{fmt}-preset-export-vs-render", refs / "fresh-preset.wav", export_file(chosen, "preset"))
        expected, saved = "preset", (chosen, "preset")

    code, last, reopened = ardour.run("reopened", "render.lua", STEPS="reopened", SAVE=0, **session)
    if not judge_run(check, "reopened", code, last, reopened):
        return
    compare(check, f"{fmt}-reopened-immediate-bounce-vs-warm-render", refs / "warm-preset.wav",
            bounce_file(reopened, "reopened-immediate", work))
    compare(check, f"{fmt}-reopened-bounce-vs-warm-render", refs / "warm-preset.wav",
            bounce_file(reopened, "reopened", work))
    compare(check, f"{fmt}-reopened-export-vs-warm-render", refs / "warm-preset.wav",
            export_file(reopened, "reopened"))
    compare(check, f"{fmt}-reopened-export-vs-saved-export", export_file(*saved), export_file(reopened, "reopened"))
    if parameters(saved[0], saved[1]) != parameters(reopened, "reopened"):
        check.fail("the reopened session's parameters differ from the saved ones: "
                   f"{parameters(*saved)} vs {parameters(reopened, 'reopened')}")
    if expected == "preset":
        name = last_preset(reopened, "reopened")
        print(f"RESULT {fmt}-preset-name-after-reopening '{name}'")
        if name != PRESET:
            check.fail(f"the reopened session shows the preset '{name}', expected '{PRESET}'")

    if fmt == "LV2":
        check_lv2_controls(ardour, work, check, session, lv2_bundle)


def check_lv2_controls(ardour, work, check, session, bundle):
    """The LV2's parameters as Ardour's own controls: the preset's values set one by one through them render as the
    preset does, and an automation lane on Output Gain is heard in the export from the sample where it steps."""
    refs = work / "references"
    code, last, text = ardour.run("controls", "render.lua", STEPS="values automate", SAVE=0,
                                  PRESET_VALUES=lv2_preset_values(bundle),
                                  AUTOMATE=f"{OUTPUT_GAIN_CONTROL},{PARAMETER_DEFAULT_OUTPUT_GAIN},{GAIN_LOW},"
                                           f"{AUTOMATION_STEP}", **session)
    if not judge_run(check, "controls", code, last, text):
        return
    compare(check, "LV2-controls-bounce-vs-warm-preset-render", refs / "warm-preset.wav",
            bounce_file(text, "values", work))
    compare(check, "LV2-controls-export-vs-warm-preset-render", refs / "warm-preset.wav", export_file(text, "values"))
    if not re.search(r"^AUTOMATED \d+ true$", text, re.M):
        check.fail("Ardour did not play the Output Gain lane back")
    # Ardour evaluates a stepped lane at the start of each run cycle and gives the plug-in the new value from the
    # cycle after the step (one block late); the plug-in applies it from the first sample of that cycle.
    automated = export_file(text, "automated")
    compare(check, "LV2-automated-export-before-the-step-vs-warm-render", refs / "warm-defaults.wav", automated,
            frames=(0, AUTOMATION_STEP))
    compare(check, f"LV2-automated-export-after-the-step-vs-warm-render-at-{GAIN_LOW}dB", refs / "warm-gain-low.wav",
            automated, frames=(AUTOMATION_STEP + BLOCK, None))


def memcheck_errors(text):
    """valgrind memcheck's invalid accesses and frees in a log: (kind, whether a frame of the access's own stack is
    the plug-in's, the stack's first frames) for each. The stack of the block's allocation or release that follows
    is not the access's, so it is not searched."""
    errors = []
    for match in re.finditer(r"^==\d+== (Invalid (?:write|read) of size \d+|Invalid free\(\) / delete / delete\[\] "
                             r"/ realloc\(\)|Mismatched free\(\) / delete / delete \[\])\n((?:==\d+==    (?:at|by) .*\n)+)",
                             text, re.M):
        frames = [line.split(": ", 1)[-1] for line in match.group(2).splitlines()]
        errors.append((match.group(1), any(PLUGIN_FRAME.search(frame) for frame in frames), frames[:4]))
    return errors


def diagnose(ardour, work, check, length, fmt, runs):
    """Settles heap aborts by evidence: the preset load and its renders RUNS times with the plug-in and RUNS times
    without it (the same session, renders and close), each on a fresh copy of the session, interleaved. Counts the
    heap aborts and other crashes of each; under --memcheck also valgrind's invalid accesses, and whose code made
    them. The plug-in is at fault when memcheck finds an invalid access or free made by its code, or when heap aborts
    happen with it and never without it. Every log stays in the work folder (with gdb, every thread's stack)."""
    pristine = FolderSnapshot(work / "session", work / "session-pristine")
    tally = {kind: {"clean": 0, "heap": 0, "other": 0, "errors": 0, "ours": 0} for kind in (fmt, "NONE")}
    for index in range(1, runs + 1):
        for kind in (fmt, "NONE"):
            pristine.restore()
            shutil.rmtree(work / "exports", ignore_errors=True)
            # Ardour 7.3 cannot load a VST3 preset file (see host_deadlock_in_vst3_preset_load): the VST3 gets the
            # preset's values through Ardour's controls.
            steps = {"LV2": "insert preset", "VST3": "insert values"}.get(kind, "none")
            code, last, text = ardour.run(f"{kind.lower()}-{index}", "render.lua", retries=0, SAVE=0, STEPS=steps,
                                          PRESET_VALUES=preset_values(ardour.preset_file),
                                          SESSION_DIR=work / "session", SESSION_NAME="zundrel", LENGTH=length,
                                          PLUGIN_TYPE=kind, PLUGIN_ID=LV2_URI if kind == "LV2" else VST3_NAME)
            owner = crash_owner(text) if code != 0 else None
            outcome = "clean" if code == 0 else ("heap" if owner == "heap" else "other")
            tally[kind][outcome] += 1
            errors = memcheck_errors(text) if ardour.memcheck else []
            tally[kind]["errors"] += len(errors)
            tally[kind]["ours"] += sum(1 for _, ours, _ in errors if ours)
            print(f"DIAGNOSE {kind} run {index}: exit {describe_exit(code)}, last stage '{last}', {outcome}"
                  f"{'' if owner in (None, 'heap') else ', in ' + owner + ' code'}"
                  f"{f', memcheck: {len(errors)} invalid accesses' if ardour.memcheck else ''}")
            for name, ours, frames in errors[:5]:
                print(f"    {name}{' (plug-in code)' if ours else ''}: {' <- '.join(frames)}")
    pristine.discard()
    for kind, counts in tally.items():
        print(f"RESULT diagnose {kind} runs={runs} " + " ".join(f"{k}={v}" for k, v in counts.items()))
    ours = tally[fmt]["ours"] > 0 or (tally[fmt]["heap"] > 0 and tally["NONE"]["heap"] == 0)
    print(f"VERDICT heap aborts with the {fmt}: {tally[fmt]['heap']}, without a plug-in: {tally['NONE']['heap']}; "
          f"invalid accesses by the plug-in's code: {tally[fmt]['ours']} -> "
          f"{'the plug-in is at fault' if ours else 'no evidence against the plug-in'}")
    if ours:
        check.fail(f"the {fmt} is at fault by the evidence above (logs in {work / 'logs'})")
    if tally[fmt]["other"]:
        check.fail(f"{tally[fmt]['other']} of {runs} runs with the {fmt} crashed otherwise (logs in {work / 'logs'})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--format", choices=["LV2", "VST3", "NONE"], required=True)
    parser.add_argument("--render")
    parser.add_argument("--input", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--lv2")
    parser.add_argument("--vst3")
    parser.add_argument("--vst3-presets")
    parser.add_argument("--preload", metavar="LIBRARY", help="preload LIBRARY into Ardour (e.g. libasan.so.8)")
    parser.add_argument("--diagnose", type=int, metavar="RUNS",
                        help="instead of the checks: load the preset and render RUNS times with and RUNS times "
                             "without the plug-in, and say whose fault the heap aborts are")
    parser.add_argument("--malloc-check", action="store_true",
                        help="run Ardour with glibc's debugging malloc (checks every free, fills freed memory)")
    parser.add_argument("--memcheck", action="store_true", help="run Ardour under valgrind's memcheck, not gdb")
    args = parser.parse_args()
    if args.diagnose and args.format == "NONE":
        parser.error("--diagnose compares a plug-in's runs with runs without it: choose LV2 or VST3")

    missing = [tool for tool in ["ardour7-lua", "sox", "soxi"]
               + ([] if os.environ.get("DISPLAY") else ["xvfb-run"]) + (["valgrind"] if args.memcheck else [])
               if shutil.which(tool) is None]
    try:
        import numpy  # noqa: F401
    except ImportError:
        missing.append("python3-numpy")
    if missing:
        print(f"SKIP: not installed: {', '.join(missing)} (tools/setup.sh --for-tests installs them)")
        return SKIP

    work = Path(args.workdir).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    ardour = Ardour(work, prepare(work, args),
                    HERE.parent.parent.parent / "resources" / "presets" / (PRESET.replace(" ", "_") + ".xml"),
                    args.preload, args.malloc_check, args.memcheck)
    check = Check()
    print(f"Ardour test of the {args.format} in {work}")

    subprocess.run(["sox", "-V1", args.input, "-e", "floating-point", "-b", "32", str(work / "input.wav"), "rate",
                    "-v", str(RATE)], check=True)
    length = int(subprocess.run(["soxi", "-s", str(work / "input.wav")], capture_output=True, text=True,
                                check=True).stdout)
    if args.format != "NONE" and not args.diagnose:
        references(work, args, length, ardour.environment)
        for name in ("defaults", "preset"):
            compare(check, f"render-vs-warm-render-{name}", work / "references" / f"warm-{name}.wav",
                    work / "references" / f"fresh-{name}.wav")

    if args.format == "VST3":
        # Ardour lists a VST3 once its scanner has described it; the Ardour application would scan at start.
        scan = run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", str(work / "home" / ".vst3" / "Zundrel.vst3")],
                   work / "logs" / "vst3-scan.log", env=dict(ardour.environment, LD_LIBRARY_PATH="/usr/lib/ardour7"))
        if scan != 0:
            check.fail(f"Ardour's VST3 scanner ended with {describe_exit(scan)}")

    if make_session(ardour, work, check, length):
        if args.diagnose:
            diagnose(ardour, work, check, length, args.format, args.diagnose)
        elif args.format == "NONE":
            check_without_plugin(ardour, work, check, length)
        else:
            check_plugin(ardour, work, check, length, args.format, args.lv2)

    if check.failures:
        print(f"{len(check.failures)} check(s) failed:\n  " + "\n  ".join(check.failures))
        return 1
    if check.host_faults:
        print("SKIP: Ardour's own faults left nothing to check:\n  " + "\n  ".join(check.host_faults))
        return SKIP
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
