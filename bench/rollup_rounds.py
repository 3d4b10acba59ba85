"""Rounds of the roll-up job beside the floor on one generated base.

Called by bench/rollup for each size. Every round runs the job (of each
program given, the first being the build under test) and the floor once,
in an order that turns round by round, so that a change of the machine's
load falls on all of them alike; the ratio of a round is the job's time over
the floor's time of the same round, and its median over the rounds is the
figure to quote. The byte counts are the job's rchar and wchar from
/proc/<pid>/io, read while the finished child is still a zombie: the bytes
its read and write calls moved, page-cache hits included. read_bytes and
write_bytes count only what reached the storage, and the base was just
written by the generator, so its reads come from the page cache and
read_bytes would show nearly none of them.

  rollup_rounds.py ROWS ROUNDS WORK FLOOR LABEL=PROGRAM [LABEL=PROGRAM...]
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

CHECK_PHASE = "Этап: Проверка новой информационной базы: "


class Run:
    """One child process: wall time, CPU times, peak memory and bytes moved."""

    def __init__(self, argv):
        start = time.monotonic()
        with open(os.devnull, "wb") as quiet:
            child = subprocess.Popen(argv, stdout=quiet, stderr=quiet)
        # Waited for without reaping, so that its counters can still be read.
        os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
        self.wall = time.monotonic() - start
        self.io = {}
        with open("/proc/%d/io" % child.pid) as counters:
            for line in counters:
                name, value = line.split(":")
                self.io[name] = int(value)
        _, status, usage = os.wait4(child.pid, 0)
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit("%s exited with status %d" % (argv[0], code))
        self.user = usage.ru_utime
        self.system = usage.ru_stime
        self.peak = usage.ru_maxrss / 1024


def load():
    with open("/proc/loadavg") as average:
        return " ".join(average.read().split()[:3])


def job_argv(program, old, target, extra=()):
    return [program, "--batch", "--yes", *extra, "--path-from", old, "--path-to", target,
            "--date", "01.01.1999", "--divisor", "1000", "--base-currency", "", "--account",
            "00", "--difference-account", "91", "--no-denominate", "", "--prices", "",
            "--parameters", ""]


def check_time(target):
    """The time of the self-check of the new base: its phase in the run log."""
    with open(os.path.join(target, "zebwrap.log"), encoding="utf-8") as log:
        for line in log:
            if CHECK_PHASE in line:
                return float(line.rsplit(": ", 1)[1].split()[0])
    return float("nan")


def spread(values, form):
    return "%s (%s-%s)" % (form % statistics.median(values), form % min(values),
                           form % max(values))


def main():
    rows, rounds, work, floor = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    programs = [word.split("=", 1) for word in sys.argv[5:]]
    old = os.path.join(work, "old")
    journal = [p for p in glob.glob(old + "/*") if os.path.basename(p).upper() == "ZEBOPER.DBF"][0]
    target = os.path.join(work, "new")
    floor_target = os.path.join(work, "floor")

    def run_floor():
        shutil.rmtree(floor_target, ignore_errors=True)
        os.mkdir(floor_target)
        return Run([floor, journal, floor_target + "/ZEBOPER.DBF", "19990101"])

    def run_job(program):
        shutil.rmtree(target, ignore_errors=True)
        run = Run(job_argv(program, old, target))
        run.check = check_time(target)
        return run

    at_start = load()
    floors = []
    jobs = {label: [] for label, _ in programs}
    # The floor and every program, in an order turned by one each round.
    steps = [("floor", None)] + programs
    for number in range(rounds):
        turn = number % len(steps)
        for label, program in steps[turn:] + steps[:turn]:
            if program is None:
                floors.append(run_floor())
            else:
                jobs[label].append(run_job(program))
    totals = {}
    for label, program in programs:
        totals_target = os.path.join(work, "new-by-totals")
        shutil.rmtree(totals_target, ignore_errors=True)
        totals[label] = Run(job_argv(program, old, totals_target, ("--by-totals",))).wall
    at_end = load()

    floor_time = statistics.median(run.wall for run in floors)
    print("%d operations, %d rounds, load %s at start, %s at end; floor %.2f s, %.0f MiB" %
          (rows, rounds, at_start, at_end, floor_time, max(run.peak for run in floors)))
    for label, _ in programs:
        runs = jobs[label]
        ratios = [job.wall / floor.wall for job, floor in zip(runs, floors)]
        wall = statistics.median(run.wall for run in runs)
        check = statistics.median(run.check for run in runs)
        share = statistics.median(100 * run.check / run.wall for run in runs)
        user = statistics.median(run.user for run in runs)
        cpu = statistics.median(run.user / run.wall for run in runs)
        read = statistics.median(run.io["rchar"] / rows for run in runs)
        written = statistics.median(run.io["wchar"] / rows for run in runs)
        print("  %-8s ratio %s  job %.2f s (%.0f rows/s)  user %.2f s = %.2f x wall  "
              "peak %.0f MiB  check %.2f s (%.0f%%)  read %.0f B/row  written %.0f B/row  "
              "by totals %.2f s" %
              (label, spread(ratios, "%.2f"), wall, rows / wall, user, cpu,
               max(run.peak for run in runs), check, share, read, written, totals[label]))


if __name__ == "__main__":
    main()
