#!/usr/bin/env python3
"""Zundrel's LV2 in Debian's Audacity (3.2), driven headless through its scripting module mod-script-pipe.

Usage: audacity_check.py --lv2 BUNDLE --render ZUNDREL_RENDER --input WAV --work DIR [--compare-from N]

Two Audacity runs on a private X server (Xvfb) with a throw-away HOME under DIR that holds the bundle in ~/.lv2 and
a configuration enabling mod-script-pipe:
  1. the first start, in which Audacity scans the new plug-in in a child process: the plug-in registry must then hold
     Zundrel with Enabled=1 and Valid=1, without anything forcing it;
  2. a second start: the input is imported and Zundrel applied twice, each exported as 32-bit float: at its defaults
     ("Zundrel:") and with a factory preset named in the script (Use_Preset="Factory Preset:Drums glow", which
     Audacity applies as the preset's control-port values); each must equal what zundrel-render makes of the input
     with the same settings, from sample N on (--compare-from).
Afterwards no Audacity, plug-in scan or X server of the run may be left. Modal dialogs block the script pipe: the
ones Audacity shows on its first start are screenshot into DIR and dismissed. Prints one summary line per check.

Audacity's script pipes are /tmp/audacity_script_pipe.{to,from}.UID, so only one Audacity with mod-script-pipe can
run per user: the test waits for another one to end, and fails if it does not.
Exit status: 0 passed, 1 failed, 77 skipped (Audacity, Xvfb, xdotool, import or mod-script-pipe missing).
"""
import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from float_wav import Failure, compare

LV2_URI = "http://quellmoor.com/plugins/zundrel"
MOD_SCRIPT_PIPE = Path("/usr/lib/audacity/modules/mod-script-pipe.so")
# The renders of the second run: name, the script command, and zundrel-render's options for the same settings. A
# preset named in the script reaches the plug-in as the preset's control-port values. Parameters given in the command
# do not: Audacity 3.2.4 applies an LV2 effect at its defaults whatever parameters the command gives (Calf Saturator
# alike), so that case is not here.
RENDERS = [
    ("default", "Zundrel:", []),
    ("preset", 'Zundrel: Use_Preset="Factory Preset:Drums glow"', ["--preset", "Drums glow"]),
]
# Until a fresh instance's start equals the settled render, the comparison begins after this many samples.
COMPARE_FROM_SAMPLE = 1000
# Largest sample difference accepted between Audacity's export and zundrel-render (both 32-bit float).
TOLERANCE = 1e-6
# Seconds without any dialog after which the first start counts as settled; the longest it may take.
DIALOGS_QUIET_S = 6
DIALOGS_LIMIT_S = 300
REPLY_TIMEOUT_S = 300
# Windows that close by themselves: the splash screen and the plug-in scan's progress. While one is up no key is
# sent: a Return that reaches the scan's progress dialog cancels the scan, and the plug-in then being validated is
# registered as incompatible.
PROGRESS_TITLES = ("Audacity is starting up...", "Searching for plugins")


def log(line):
    print(line, flush=True)


# ---------------------------------------------------------------------------------------------------------------
# Private X server


class XServer:
    """Xvfb on the first free display, which it picks itself (-displayfd), so no two runs can collide."""

    def __init__(self, logfile):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=logfile, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number.isdigit():
            self.stop()
            raise Failure("Xvfb did not start")
        self.display = f":{number}"
        self.socket = Path(f"/tmp/.X11-unix/X{number}")

    def run(self, *command):
        return subprocess.run(list(command), env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                              text=True)

    def screenshot(self, path):
        self.run("import", "-window", "root", str(path))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ---------------------------------------------------------------------------------------------------------------
# Audacity and its script pipe


def pipe_paths():
    uid = os.getuid()
    return Path(f"/tmp/audacity_script_pipe.to.{uid}"), Path(f"/tmp/audacity_script_pipe.from.{uid}")


def other_audacity_running():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "audacity"], capture_output=True).returncode == 0


def wait_for_free_pipes(limit_s=600):
    """Waits for other runs of this check (a lock held until this process ends) and for any other Audacity of this
    user to end: its pipes would be ours."""
    lock = open(f"/tmp/zundrel-audacity-check.{os.getuid()}.lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    wait_for_free_pipes.lock = lock
    start = time.time()
    while other_audacity_running():
        if time.time() - start > limit_s:
            raise Failure("another Audacity of this user runs and holds the script pipes; not started")
        time.sleep(2)
    for pipe in pipe_paths():
        pipe.unlink(missing_ok=True)


def write_config(home):
    config = home / ".config" / "audacity"
    config.mkdir(parents=True)
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(MOD_SCRIPT_PIPE.stat().st_mtime))
    # mod-script-pipe enabled (and dated, else Audacity asks whether to load the changed module); no splash screen;
    # WAV export as 32-bit float, so that the export holds the plug-in's samples exactly.
    (config / "audacity.cfg").write_text(
        "[GUI]\nShowSplashScreen=0\n"
        f"[Directories]\nTempDir={home / 'tmp'}\n"
        "[Module]\nmod-script-pipe=1\n"
        f"[ModulePath]\nmod-script-pipe={MOD_SCRIPT_PIPE}\n"
        f"[ModuleDateTime]\nmod-script-pipe={stamp}\n"
        "[FileFormats]\nExportFormat_SF1=65542\n"
        "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n")
    return config


class Audacity:
    def __init__(self, xserver, home, logpath):
        self.xserver = xserver
        environment = dict(os.environ, HOME=str(home), DISPLAY=xserver.display, XDG_CONFIG_HOME=str(home / ".config"),
                           XDG_DATA_HOME=str(home / ".local" / "share"), XDG_CACHE_HOME=str(home / ".cache"))
        environment.pop("LV2_PATH", None)
        self.logfile = open(logpath, "w")
        # A session of its own, so that every process it starts (its plug-in scan among them) can be found and ended.
        self.process = subprocess.Popen(["audacity"], env=environment, stdout=self.logfile, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.session = self.process.pid
        self.to_pipe = self.from_pipe = None

    def running(self):
        return self.process.poll() is None

    def wait_for_pipes(self, limit_s=120):
        to_path, from_path = pipe_paths()
        start = time.time()
        while not (to_path.exists() and from_path.exists()):
            if not self.running():
                raise Failure(f"Audacity exited during its start (status {self.process.returncode})")
            if time.time() - start > limit_s:
                raise Failure("Audacity's script pipes did not appear")
            time.sleep(0.2)
        # Opened without blocking, retried until Audacity reads: a blocking open hangs for good if the pipes are
        # made anew meanwhile.
        while True:
            try:
                descriptor = os.open(to_path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if time.time() - start > limit_s:
                    raise Failure("Audacity does not read its script pipe")
                time.sleep(0.2)
        os.set_blocking(descriptor, True)
        self.to_pipe = os.fdopen(descriptor, "w")
        self.from_pipe = open(from_path, "r")

    def command(self, text, dismiss=None):
        """Sends one script command and returns its reply; fails on a failed command or no reply. While it waits,
        dismiss() is called every few seconds (a modal dialog would block the reply)."""
        lines, finished = [], threading.Event()

        def read_reply():
            while True:
                line = self.from_pipe.readline()
                if line == "":
                    return
                if line == "\n" and lines and lines[-1].startswith("BatchCommand finished"):
                    finished.set()
                    return
                lines.append(line.rstrip("\n"))

        self.to_pipe.write(text + "\n")
        self.to_pipe.flush()
        reader = threading.Thread(target=read_reply, daemon=True)
        reader.start()
        start = time.time()
        while reader.is_alive() and time.time() - start < REPLY_TIMEOUT_S:
            reader.join(5)
            if reader.is_alive() and dismiss:
                dismiss()
        if not finished.is_set():
            state = "running" if self.running() else f"exited with status {self.process.returncode}"
            raise Failure(f"no reply to '{text}' (Audacity {state}); partial reply: {lines[-5:]}")
        if not lines[-1].endswith("OK"):
            raise Failure(f"'{text}' failed: {' | '.join(lines)}")
        return "\n".join(lines[:-1])

    def processes(self):
        """The processes still in Audacity's session."""
        run = subprocess.run(["ps", "-o", "pid=,comm=", "-s", str(self.session)], capture_output=True, text=True)
        return [line.strip() for line in run.stdout.splitlines() if line.strip()]

    def stop(self):
        """Ends Audacity: through its own Exit command when the pipe works, else by signal; then its session."""
        if self.to_pipe and self.running():
            try:
                self.to_pipe.write("Exit:\n")
                self.to_pipe.flush()
                self.process.wait(20)
            except (OSError, subprocess.TimeoutExpired):
                pass
        for pipe in (self.to_pipe, self.from_pipe):
            try:
                if pipe:
                    pipe.close()
            except OSError:
                pass
        for signal_number in (signal.SIGTERM, signal.SIGKILL):
            if not self.processes():
                break
            try:
                os.killpg(self.session, signal_number)
            except ProcessLookupError:
                break
            time.sleep(2)
        if self.running():
            self.process.kill()
        self.process.wait()
        self.logfile.close()


# ---------------------------------------------------------------------------------------------------------------
# Dialogs


class Dialogs:
    """Finds the windows other than the project window, saves a screenshot of each and dismisses it."""

    def __init__(self, xserver, folder, tag, project_titles):
        self.xserver, self.folder, self.tag = xserver, folder, tag
        self.project_titles = project_titles
        self.seen = []

    def visible(self):
        found = []
        for window in self.xserver.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split():
            title = self.xserver.run("xdotool", "getwindowname", window).stdout.strip()
            if title and title not in self.project_titles:
                found.append((window, title))
        return found

    def dismiss(self):
        windows = self.visible()
        if any(title in PROGRESS_TITLES for _, title in windows):
            return
        for window, title in windows:
            shot = self.folder / f"{self.tag}-dialog-{len(self.seen)}.png"
            self.xserver.screenshot(shot)
            self.seen.append(title)
            if title == "New Plugins":
                # Its buttons are "Manage Plugins" and "Continue", Continue at the lower right; Return does not close
                # it. Continue keeps the new plug-ins as the scan registered them.
                geometry = self.xserver.run("xdotool", "getwindowgeometry", "--shell", window).stdout
                width = int(re.search(r"WIDTH=(\d+)", geometry).group(1))
                height = int(re.search(r"HEIGHT=(\d+)", geometry).group(1))
                self.xserver.run("xdotool", "mousemove", "--window", window, str(width - 63), str(height - 34),
                                 "click", "1")
            else:
                self.xserver.run("xdotool", "windowfocus", "--sync", window)
                self.xserver.run("xdotool", "key", "Return")
            time.sleep(1)

    def settle(self):
        """Dismisses dialogs until none has shown for DIALOGS_QUIET_S seconds."""
        quiet_since, start = time.time(), time.time()
        while time.time() - quiet_since < DIALOGS_QUIET_S:
            if time.time() - start > DIALOGS_LIMIT_S:
                raise Failure(f"dialogs kept appearing for {DIALOGS_LIMIT_S} s: {self.seen}")
            if self.visible():
                self.dismiss()
                quiet_since = time.time()
            time.sleep(1)


# ---------------------------------------------------------------------------------------------------------------
# Plug-in registry and audio


def registry_entry(config):
    """Zundrel's section of pluginregistry.cfg as a dict, or None."""
    path = config / "pluginregistry.cfg"
    if not path.exists():
        return None
    section = {}
    for line in path.read_text(errors="replace").splitlines():
        if line.startswith("["):
            if section.get("Path") == LV2_URI:
                return section
            section = {"section": line}
        elif "=" in line:
            key, value = line.split("=", 1)
            section[key] = value
    return section if section.get("Path") == LV2_URI else None


# ---------------------------------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--compare-from", type=int, default=COMPARE_FROM_SAMPLE)
    arguments = parser.parse_args()

    missing = [tool for tool in ("audacity", "Xvfb", "xdotool", "import", "pgrep") if not shutil.which(tool)]
    if not MOD_SCRIPT_PIPE.exists():
        missing.append(str(MOD_SCRIPT_PIPE))
    if missing:
        log(f"SKIP: not installed: {', '.join(missing)} (tools/setup.sh --for-tests installs them)")
        return 77

    work = Path(arguments.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    home = work / "home"
    (home / ".lv2").mkdir(parents=True)
    (home / "tmp").mkdir()
    (home / ".lv2" / "Zundrel.lv2").symlink_to(Path(arguments.lv2).resolve())
    config = write_config(home)
    # The project window is titled "Audacity", or after the project once the input is imported.
    project_titles = ("Audacity", Path(arguments.input).stem)

    failures = []
    leftovers = []
    xserver = audacity = None
    wait_for_free_pipes()
    try:
        with open(work / "xvfb.log", "w") as xvfb_log:
            xserver = XServer(xvfb_log)
            log(f"display {xserver.display}, work folder {work}")

            # 1. First start: the plug-in scan.
            audacity = Audacity(xserver, home, work / "audacity-first-start.log")
            audacity.wait_for_pipes()
            dialogs = Dialogs(xserver, work, "first-start", project_titles)
            start = time.time()
            while registry_entry(config) is None and time.time() - start < 60:
                dialogs.dismiss()
                time.sleep(0.5)
            dialogs.settle()
            entry = registry_entry(config) or {}
            # The dialogs' titles (the scan's "New Plugins" is expected) tell a failed scan from a passed one.
            try:
                listing = audacity.command("Help: Command=Zundrel Format=Brief", dialogs.dismiss)
            except Failure as failure:
                listing = str(failure)
            audacity.stop()
            leftovers += audacity.processes()
            enabled, valid = entry.get("Enabled"), entry.get("Valid")
            scan_ok = enabled == "1" and valid == "1"
            log(f"{'ok' if scan_ok else 'FAIL'} scan: registry entry for {LV2_URI}: Enabled={enabled} Valid={valid}; "
                f"dialogs on the first start: {dialogs.seen or 'none'}; script command: "
                f"{'Zundrel' if 'Zundrel' in listing else 'missing'}")
            if not scan_ok:
                failures.append("scan")

            # 2. Second start: Zundrel applied at its defaults and with a factory preset, each to the freshly
            # imported input and exported as 32-bit float.
            audacity = Audacity(xserver, home, work / "audacity-render.log")
            audacity.wait_for_pipes()
            dialogs = Dialogs(xserver, work, "render", project_titles)
            dialogs.settle()
            for name, effect, _ in RENDERS:
                for text in (f'Import2: Filename="{Path(arguments.input).resolve()}"', "SelectAll:", effect,
                             f'Export2: Filename="{work / f"audacity-{name}.wav"}" NumChannels=2', "SelectAll:",
                             "RemoveTracks:"):
                    audacity.command(text, dialogs.dismiss)
            audacity.stop()
            leftovers += audacity.processes()
            audacity = None
            if dialogs.seen:
                log(f"dialogs while rendering: {dialogs.seen}")
    except Failure as failure:
        failures.append(str(failure))
        log(f"FAIL {failure}")
    finally:
        if audacity:
            audacity.stop()
            leftovers += audacity.processes()
        if xserver:
            xserver.stop()
            if xserver.process.poll() is None or xserver.socket.exists():
                leftovers.append(f"Xvfb {xserver.display}")
        shutil.rmtree(home / "tmp", ignore_errors=True)

    for name, _, options in RENDERS:
        exported, reference = work / f"audacity-{name}.wav", work / f"zundrel-render-{name}.wav"
        if not exported.exists():
            if not failures:
                failures.append(f"no {name} export")
                log(f"FAIL {name} render: Audacity exported nothing ({exported})")
            continue
        render = subprocess.run([arguments.render, str(arguments.input), str(reference), "--float"] + options,
                                env=dict(os.environ, HOME=str(home)), capture_output=True, text=True)
        if render.returncode != 0:
            failures.append("zundrel-render")
            log(f"FAIL zundrel-render exited {render.returncode}: {render.stderr.strip()}")
            continue
        frames, body, head, unequal = compare(exported, reference, arguments.compare_from, "Audacity")
        render_ok = body <= TOLERANCE
        log(f"{'ok' if render_ok else 'FAIL'} {name} render: {frames} frames, from sample "
            f"{arguments.compare_from} on largest difference to zundrel-render {' '.join(options)} {body:.3g} "
            f"(tolerance {TOLERANCE:g}, {unequal} samples not bit-identical); before it {head:.3g}")
        if not render_ok:
            failures.append(f"{name} render")

    log(f"{'FAIL' if leftovers else 'ok'} clean-up: "
        f"{'left behind: ' + ', '.join(leftovers) if leftovers else 'no Audacity, plug-in scan or X server left'}")
    if leftovers:
        failures.append("leftovers")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
