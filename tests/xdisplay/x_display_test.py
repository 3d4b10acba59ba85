#!/usr/bin/python3
"""The program on a real X server, as a user meets it.

Starts Xvfb on a free display with the openbox window manager, runs the
built program there and drives it with xdotool: types the parameters into
the dialog, presses Выполнить, answers the boxes. Every box the program shows
(the date error, the question about a cut-off run, the success message, the
fatal engine error) must show on the screen, once it has been drawn, the
picture of the same box rendered offscreen; the dialog must be drawn
again when it is uncovered while the job runs (the job is held mid-way for
as long as that takes); no window may offer to be maximised or resized, and
a box leaves its title bar room for the whole application title.

Screenshots of what the server showed go to --out. Exit status 0 when every
check passed, 1 when one failed, 77 (skipped) when no X server can start.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
TITLE = "Ведомир для Windows (Свертка остатков)"
DIALOG_TITLE = "Ведомир. Свертка остатков и деноминация."
DATE_ERROR = "Неверно указана дата!"
CUT_OFF_RUN = "Программа была завершена аварийно!"
SUCCESS = "Перенос информации завершен успешно"
TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xlogo", "import", "convert",
         "compare"]

# A box matches its offscreen rendering when at most this share of its
# pixels differ by more than the fuzz (the focus frame and anti-aliasing
# may differ a little; a black or empty box differs almost everywhere).
MAX_DIFFERING_SHARE = 0.02
FUZZ = "12%"
# The job is held in the creation of the first file of the new base, so the
# dialog's redraw is judged while the job certainly runs, without a time
# limit that a loaded machine could break; these bounds only end a test
# whose program hangs.
JOB_HOLD_WAIT = 600  # seconds for the job to reach the point it is held at
REDRAW_WAIT = 120  # seconds for a window to be covered, or the dialog drawn again
JOB_END_WAIT = 600  # seconds for the job, let go, to end with its box
SERVER_START_WAIT = 120  # seconds for Xvfb, and then openbox, to be ready
# Seconds from a box's mapping to its picture: the wait ends as soon as the
# box shows it, and a box waits for its answer, so the bound only ends a
# test whose box is never drawn (two seconds were too few for a starved
# machine to draw one).
FIRST_PAINT_LIMIT = 120.0

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


class XServer:
    """Xvfb on a display number it picks itself, with openbox on it."""

    def __init__(self, home):
        self.home = home
        self.xvfb = None
        self.wm = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-dpi", "96",
             "-nolisten", "tcp", "-noreset", "-bs"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        number = b""
        deadline = time.time() + SERVER_START_WAIT
        os.set_blocking(read_end, False)
        while time.time() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.05)
        os.close(read_end)
        if not number.strip().isdigit():
            return "no server"
        self.display = ":" + number.decode().strip()
        env = self.env()
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + SERVER_START_WAIT
        while time.time() < deadline:
            probe = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env)
            if "window id" in probe.stdout:
                return "ready"
            time.sleep(0.1)
        return "no window manager"

    def env(self):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env.update(DISPLAY=self.display, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=self.home, LC_ALL="C.UTF-8")
        return env

    def stop(self):
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()


class Screen:
    def __init__(self, env):
        self.env = env

    def x(self, *argv):
        return run(list(argv), env=self.env)

    def windows(self, title, pid=None):
        pattern = "^" + "".join("\\" + c if c in ".()[]{}*+?|^$\\" else c for c in title) + "$"
        argv = ["xdotool", "search", "--all", "--onlyvisible", "--name", pattern]
        if pid is not None:
            argv[3:3] = ["--pid", str(pid)]
        return [int(w) for w in self.x(*argv).stdout.split()]

    def wait_window(self, title, pid, seconds, process=None):
        deadline = time.time() + seconds
        while time.time() < deadline:
            found = self.windows(title, pid)
            if found:
                return found[0]
            if process is not None and process.poll() is not None:
                return None
            time.sleep(0.05)
        return None

    def geometry(self, window):
        info = self.x("xwininfo", "-id", str(window)).stdout
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def property(self, window, name):
        return self.x("xprop", "-id", str(window), name).stdout

    def shoot_window(self, window, path):
        return self.x("import", "-window", str(window), path).returncode == 0

    def pixels(self, x, y, w, h):
        """The screen's pixels in a rectangle, as rows of RGB bytes."""
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "-depth", "8", "rgb:-"], env=self.env, capture_output=True).stdout
        return raw

    def key(self, window, *keys):
        self.x("xdotool", "windowactivate", "--sync", str(window))
        self.x("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "8", text)


def uniform(path):
    colours = run(["convert", path, "-format", "%k", "info:"]).stdout.strip()
    return colours == "1"


def size_of(path):
    out = run(["convert", path, "-format", "%w %h", "info:"]).stdout.split()
    return int(out[0]), int(out[1])


def differing_share(real, reference):
    result = run(["compare", "-metric", "AE", "-fuzz", FUZZ, real, reference, "null:"])
    try:
        differing = float(result.stderr.split()[0])
    except (IndexError, ValueError):
        return 1.0
    w, h = size_of(reference)
    return differing / (w * h)


def text_width(text, points):
    """Width in pixels of `text` in bold sans at `points` on a 96 dpi screen."""
    out = run(["convert", "-density", "96", "-font", "DejaVu-Sans-Bold", "-pointsize", str(points),
               "label:" + text, "-format", "%w", "info:"]).stdout.strip()
    return int(out) if out.isdigit() else 0


def check_no_maximise(screen, window, name):
    actions = screen.property(window, "_NET_WM_ALLOWED_ACTIONS")
    check("_NET_WM_ALLOWED_ACTIONS" in actions and "MAXIMIZE" not in actions
          and "_NET_WM_ACTION_RESIZE" not in actions,
          f"{name}: the window manager offers neither maximise nor resize")


def check_box(screen, args, pid, kind, text, picture, icon=None):
    """Waits for the box, checks its picture against the offscreen one."""
    box = screen.wait_window(TITLE if kind != "engine" else "Ошибка", pid, 120)
    if not check(box is not None, f"{picture}: the box appears"):
        return None
    reference = os.path.join(args.out, "reference_" + picture)
    subprocess.run([args.render, kind, text, reference] + ([icon] if icon else []), check=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8"))
    shot = os.path.join(args.out, picture)
    appeared = time.time()
    share = 1.0
    while True:
        if screen.shoot_window(box, shot) and size_of(shot) == size_of(reference):
            share = differing_share(shot, reference)
            if share <= MAX_DIFFERING_SHARE:
                break
        if time.time() - appeared > FIRST_PAINT_LIMIT:
            break
        time.sleep(0.1)
    check(not uniform(shot), f"{picture}: the client area is not one colour")
    check(size_of(shot) == size_of(reference),
          f"{picture}: the box is {size_of(shot)}, as rendered offscreen {size_of(reference)}")
    check(share <= MAX_DIFFERING_SHARE,
          f"{picture}: text, icon and buttons where the offscreen box has them "
          f"({share:.1%} of the pixels differ)")
    check_no_maximise(screen, box, picture)
    return box


def check_caption_room(screen, args, box, picture):
    """The box leaves its title bar room for the whole title (openbox draws
    it in bold sans 8 beside an icon and three buttons, each about as wide
    as the title bar is high), and a picture of it with its frame."""
    x, y, w, h = screen.geometry(box)
    extents = screen.property(box, "_NET_FRAME_EXTENTS").split("=")[-1].split(",")
    left, right, top, bottom = (int(e) for e in extents) if len(extents) == 4 else (0, 0, 20, 0)
    room = w - 4 * top
    needed = text_width(TITLE, 8)
    check(room >= needed,
          f"{picture}: title bar room {room} px for the title's {needed} px")
    framed = os.path.join(args.out, picture.replace(".png", "_with_frame.png"))
    screen.x("import", "-window", "root", "-crop",
             f"{w + left + right}x{h + top + bottom}+{x - left}+{y - top}", "+repage", framed)


def type_parameters(screen, dialog, path_from, path_to, date):
    screen.x("xdotool", "windowactivate", "--sync", str(dialog))
    time.sleep(0.3)
    # The first field has the focus; Tab goes 1001, 1002, 1006 (the date).
    for value in (path_from, path_to, date):
        screen.x("xdotool", "key", "--clearmodifiers", "ctrl+a")
        screen.type(value)
        screen.x("xdotool", "key", "--clearmodifiers", "Tab")


def start_program(args, env, program_dir, extra=()):
    process = subprocess.Popen([os.path.join(program_dir, "zebwrap"), *extra], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return process


def finish(process, name, status=0):
    """Waits for the program; its exit status says whether the job it ran
    succeeded (0, also without a job) or stopped (1)."""
    try:
        output, _ = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        output, _ = process.communicate()
    check(process.returncode == status, f"{name}: the program ends with status {status} "
          f"(got {process.returncode})")
    check("Sanitizer" not in output and "runtime error" not in output,
          f"{name}: no sanitizer report")
    if process.returncode != status or "Sanitizer" in output:
        print(output[-3000:])


def set_run_counter(dbf_path, value):
    """Writes the run counter (SYSRUNS) of the system record, as a run cut
    off while the base was open leaves it."""
    with open(dbf_path, "r+b") as f:
        data = bytearray(f.read())
        header_length, record_length = struct.unpack_from("<HH", data, 8)
        offset = 1
        at = 32
        while data[at] != 0x0D:
            name = data[at:at + 11].split(b"\0")[0].decode()
            length = data[at + 16]
            if name == "SYSRUNS":
                text = str(value).rjust(length).encode()
                data[header_length + offset:header_length + offset + length] = text
                f.seek(0)
                f.write(data)
                return
            offset += length
            at += 32
    raise RuntimeError("no SYSRUNS column in " + dbf_path)


def damage_leaf_pages(cdx_path):
    """Every leaf page below a root claims more keys than a page holds: the
    file opens, and fails when a tag is walked down to its leaves."""
    with open(cdx_path, "r+b") as f:
        data = bytearray(f.read())
        damaged = 0
        for at in range(1024, len(data) - 511, 512):
            if data[at] | data[at + 1] << 8 == 2:
                data[at + 2:at + 4] = b"\xff\x7f"
                damaged += 1
        f.seek(0)
        f.write(data)
    return damaged


def red_pixels(raw):
    r, g, b = raw[0::3], raw[1::3], raw[2::3]
    return sum(1 for i in range(len(r)) if r[i] > 200 and g[i] < 60 and b[i] < 60)


def expose_once(screen, dialog, process, before):
    """Covers the dialog with a red window while the job is held, takes it
    away and returns how many seconds the dialog took to be drawn again and
    how much of its upper half (the fields, not the progress line) is as it
    was; None when the dialog was never covered or never drawn again."""
    x, y, w, h = screen.geometry(dialog)
    cover = subprocess.Popen(["xlogo", "-bg", "red", "-fg", "red", "-geometry",
                              f"{w - 80}x{h - 120}+{x + 40}+{y + 40}"], env=screen.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + REDRAW_WAIT
    covered = 0
    while time.time() < deadline and covered == 0:
        covered = red_pixels(screen.pixels(x, y, w, h))
        time.sleep(0.05)
    cover.terminate()
    cover.wait(REDRAW_WAIT)
    gone = time.time()
    if covered == 0:
        return None
    while time.time() - gone < REDRAW_WAIT:
        now = screen.pixels(x, y, w, h)
        if red_pixels(now) == 0:
            seconds = time.time() - gone
            half = len(before) // 2
            same = sum(1 for i in range(0, half, 3)
                       if abs(before[i] - now[i]) < 24) / (half / 3)
            return seconds, same
        time.sleep(0.05)
    return None


def check_expose_during_job(screen, dialog, process, cycles=3):
    """The dialog uncovered while the job is held is drawn again, each of
    `cycles` times, and what shows is the dialog."""
    x, y, w, h = screen.geometry(dialog)
    before = screen.pixels(x, y, w, h)
    for n in range(1, cycles + 1):
        result = expose_once(screen, dialog, process, before)
        # The job is held: it cannot end, or show its box, meanwhile.
        running = process.poll() is None and not screen.windows(TITLE, process.pid)
        if not check(result is not None and running,
                     f"uncovered during the job ({n}), the dialog is drawn again"):
            return
        seconds, same = result
        print(f"      drawn again in {seconds:.2f} s", flush=True)
        # What shows there is the dialog itself, not a background the server
        # filled in.
        check(same > 0.97, f"the redrawn dialog is the dialog ({same:.1%} of its upper half)")
        time.sleep(0.2)


class HeldJob:
    """The program started so that its job waits in the creation of the
    first file of the new base (tests/xdisplay/hold_at_creation.cpp) until
    the test lets it go."""

    def __init__(self, args, env, program_dir, target):
        self.told, tell = os.pipe()
        release, self.release = os.pipe()
        self.process = subprocess.Popen(
            [args.hold, target, str(tell), str(release), os.path.join(program_dir, "zebwrap")],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            pass_fds=(tell, release))
        os.close(tell)
        os.close(release)
        self.held = ""

    def wait_held(self, screen, seconds):
        """True once the job is held; False when the program ended, a box
        came, or `seconds` passed first."""
        deadline = time.time() + seconds
        os.set_blocking(self.told, False)
        while time.time() < deadline:
            try:
                said = os.read(self.told, 4096)
            except BlockingIOError:
                said = None
            if said:
                self.held += said.decode()
                if self.held.endswith("\n"):
                    return True
            if said == b"" or self.process.poll() is not None or \
                    screen.windows(TITLE, self.process.pid):
                return False
            time.sleep(0.05)
        return False

    def let_go(self):
        for end in (self.release, self.told):
            if end is not None:
                os.close(end)
        self.release = self.told = None


def scenario_date_error(screen, args, env, program_dir, work):
    process = start_program(args, env, program_dir)
    dialog = screen.wait_window(DIALOG_TITLE, process.pid, 60, process)
    if not check(dialog is not None, "the dialog appears"):
        finish(process, "date error")
        return
    time.sleep(0.5)
    screen.shoot_window(dialog, os.path.join(args.out, "main_dialog.png"))
    check_no_maximise(screen, dialog, "the dialog")
    type_parameters(screen, dialog, os.path.join(work, "base"), os.path.join(work, "new"),
                    "31.02.1999")
    screen.x("xdotool", "key", "--clearmodifiers", "Return")
    box = check_box(screen, args, process.pid, "ok", DATE_ERROR, "date_error_box.png")
    if box is not None:
        check_caption_room(screen, args, box, "date_error_box.png")
        screen.key(box, "Return")
    finish(process, "date error", status=1)


def scenario_whole_job(screen, args, env, program_dir, work):
    set_run_counter(os.path.join(work, "base", "ZEBSYS0.DBF"), 1)
    job = HeldJob(args, env, program_dir, os.path.join(work, "new"))
    process = job.process
    dialog = screen.wait_window(DIALOG_TITLE, process.pid, 60, process)
    if not check(dialog is not None, "the dialog appears"):
        job.let_go()
        finish(process, "whole job")
        return
    time.sleep(0.5)
    type_parameters(screen, dialog, os.path.join(work, "base"), os.path.join(work, "new"),
                    "01.07.1999")
    screen.x("xdotool", "key", "--clearmodifiers", "Return")
    box = check_box(screen, args, process.pid, "yesno", CUT_OFF_RUN, "question_box.png",
                    "exclamation")
    if box is not None:
        screen.key(box, "Return")  # Да: re-index, then the job
    if check(job.wait_held(screen, JOB_HOLD_WAIT),
             "the job is held in the creation of the first file of the new base"):
        print("      " + job.held.strip(), flush=True)
        # The progress line during the job.
        x, y, w, h = screen.geometry(dialog)
        deadline = time.time() + REDRAW_WAIT
        shown = False
        while time.time() < deadline and not shown:
            band = screen.pixels(x + 10, y + h - 24, w // 2, 16)
            shown = len(set(band[i:i + 3] for i in range(0, len(band), 3))) > 2
            time.sleep(0.05)
        if check(shown, "the progress line shows during the job"):
            screen.shoot_window(dialog, os.path.join(args.out, "progress.png"))
            check_expose_during_job(screen, dialog, process)
    job.let_go()
    screen.wait_window(TITLE, process.pid, JOB_END_WAIT, process)
    box = check_box(screen, args, process.pid, "ok", SUCCESS, "success_box.png")
    if box is not None:
        check_caption_room(screen, args, box, "success_box.png")
        screen.key(box, "Return")
    finish(process, "whole job")
    check(os.path.exists(os.path.join(work, "new", "ZEBOPER.DBF")), "the new base is there")


def scenario_engine_error(screen, args, env, program_dir, work):
    damaged = os.path.join(work, "damaged")
    shutil.copytree(os.path.join(work, "pristine"), damaged)
    if not check(damage_leaf_pages(os.path.join(damaged, "ZEBTOT.CDX")) > 0,
                 "the totals index has leaf pages to damage"):
        return
    # The message the console front end gives for the same base: the box's.
    batch_from = os.path.join(work, "damaged-batch")
    shutil.copytree(damaged, batch_from)
    batch = run([os.path.join(program_dir, "zebwrap"), "--batch", "--yes", "--by-totals",
                 "--path-from", batch_from, "--path-to", os.path.join(work, "new-batch"),
                 "--date", "01.07.1999"], env=env)
    marker = "Ошибка: "
    at = batch.stderr.find(marker)
    if not check(at >= 0, "the console run ends with the fatal engine error"):
        print(batch.stderr[-2000:])
        return
    text = "\n".join(batch.stderr[at + len(marker):].split("\n")[:3])
    process = start_program(args, env, program_dir, ["/R"])
    dialog = screen.wait_window(DIALOG_TITLE, process.pid, 60, process)
    if not check(dialog is not None, "the dialog appears"):
        finish(process, "engine error")
        return
    time.sleep(0.5)
    type_parameters(screen, dialog, damaged, os.path.join(work, "new-damaged"), "01.07.1999")
    screen.x("xdotool", "key", "--clearmodifiers", "Return")
    box = check_box(screen, args, process.pid, "engine", text, "engine_error_box.png")
    if box is not None:
        screen.key(box, "Return")
    finish(process, "engine error", status=1)


def directory_bytes(directory):
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def scenario_repeat_question(screen, args, env, program_dir, work):
    """Into a target that holds a base, the dialog asks before a repeat
    roll-up; its default button is Нет, so that Return, the key a user
    presses without reading, leaves the new base as it was and the run
    stopped (status 1, "Ответ: Нет" in the log)."""
    new = os.path.join(work, "new")
    if not check(os.path.exists(os.path.join(new, "ZEBOPER.DBF")),
                 "repeat question: a new base is there to roll up again"):
        return
    before = directory_bytes(new)
    log = os.path.join(program_dir, "zebwrap.log")
    logged = os.path.getsize(log) if os.path.exists(log) else 0
    process = start_program(args, env, program_dir)
    dialog = screen.wait_window(DIALOG_TITLE, process.pid, 60, process)
    if not check(dialog is not None, "repeat question: the dialog appears"):
        finish(process, "repeat question", status=1)
        return
    time.sleep(0.5)
    type_parameters(screen, dialog, os.path.join(work, "base"), new, "01.07.1999")
    screen.x("xdotool", "key", "--clearmodifiers", "Return")
    box = screen.wait_window(TITLE, process.pid, 120, process)
    if check(box is not None, "repeat question: the question appears"):
        time.sleep(0.3)
        screen.shoot_window(box, os.path.join(args.out, "repeat_question_box.png"))
        screen.key(box, "Return")
    finish(process, "repeat question", status=1)
    check(directory_bytes(new) == before, "repeat question: Return left the new base as it was")
    with open(log, encoding="utf-8") as f:
        f.seek(logged)
        added = f.read()
    check("Вопрос: В выбранном каталоге информационная база уже существует" in added
          and "Ответ: Нет" in added and "Ответ: Да" not in added,
          "repeat question: Return answered Нет (" +
          " ".join(line.split(": ", 1)[-1] for line in added.splitlines()
                   if " Ответ: " in line) + ")")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the program directory of the build")
    parser.add_argument("--render", required=True, help="zebwrap_render_box")
    parser.add_argument("--hold", required=True, help="zebwrap_hold_at_creation")
    parser.add_argument("--out", required=True, help="directory for the screenshots")
    # The job is held while it is judged, so it need not be long.
    parser.add_argument("--operations", type=int, default=30000)
    args = parser.parse_args()

    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: no real X server here (missing: " + ", ".join(missing) +
              "); scripts/setup installs them")
        return SKIPPED
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zeb_xdisplay_")
    server = XServer(work)
    try:
        state = server.start()
        if state == "no server":
            print("SKIPPED: Xvfb could not start an X server here")
            return SKIPPED
        if not check(state == "ready", "openbox manages the X server's windows"):
            return 1
        print("X server " + server.display + " with openbox", flush=True)
        env = server.env()
        env["ASAN_OPTIONS"] = "detect_leaks=0"  # the X libraries keep their caches
        program_dir = os.path.join(work, "program")
        os.makedirs(program_dir)
        for name in ("zebwrap", "libtabula.so", "zebwrap.dd"):
            shutil.copy2(os.path.join(args.bin, name), program_dir)
        subprocess.run([os.path.join(args.bin, "zebwrap-sample"), "--dir",
                        os.path.join(work, "pristine"), "--operations", str(args.operations),
                        "--seed", "7"], check=True, stdout=subprocess.DEVNULL)
        shutil.copytree(os.path.join(work, "pristine"), os.path.join(work, "base"))
        screen = Screen(env)
        scenario_date_error(screen, args, env, program_dir, work)
        scenario_whole_job(screen, args, env, program_dir, work)
        scenario_repeat_question(screen, args, env, program_dir, work)
        scenario_engine_error(screen, args, env, program_dir, work)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"screenshots in {args.out}")
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
