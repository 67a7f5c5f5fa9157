#!/usr/bin/env python3
"""The crash sweep behind scripts/crash-test.

Each command of the program is run once under strace to list the file system calls it makes (the counting run,
which also leaves the intended result), then once more for each of those calls, with one thing done to it:

  kill        SIGKILL just before the call;
  power cut   the same points on a small ext4 image on a loop device: the command runs on the mounted image and
              is killed at the point; the image file is copied at once, so the copy holds only what the kernel
              had already written to the device (the journal's running transaction and data not yet written
              back are lost, as in a power cut); the copy is mounted, which replays its journal, and checked.
              The copy never holds a block that was not written, nor a write torn or reordered by a disk's
              cache: it shows the order the kernel wrote in;
  fat kill    the kills again on an exFAT image mounted through FUSE, a memory card's file system: hard links
              fail there, so a backup reserves its name with an empty file and renames the whole copy over it;
  error       the call fails (EIO; a write, truncation or flush also once with ENOSPC), nothing killed;
  lost write  a write reports every byte it was given as written and writes none;
  fat error, fat lost write
              the errors and lost writes again on the exFAT image.

After a kill, and after a command that reported a failure (exit 1), the files are checked:

  - the save file holds its old bytes or its intended new bytes, exactly;
  - a file under the backup's name is a whole copy (of what it may hold) or absent; where there was no backup,
    the empty file that reserves the name counts as absent, as the program itself takes it;
  - no file the player owns is gone;
  - a second run of the same command succeeds, leaves the intended result and clears what the stopped run left
    behind (this program's temporary files, an empty reservation of the backup's name).

A command that reports success (exit 0) after one of its calls failed must have left exactly what the counting
run left: the same files with the same bytes. A lost write must be reported as a failure.

Two copies: two commands on one save, as two copies of the program would run them. The first is held for a moment
at each of its calls in turn (strace's delay), and the second runs meanwhile. What each reported and what the
files hold must be what the two would have done one after the other, in either order, or one alone, or neither:
never both reported done with one of them lost, never a file neither would have left. The modifies count a year
on from what they loaded, so a modify lost under another shows.

Foreign files: each command again in a folder everyone may write in (sticky, as /tmp or a shared games
folder), beside what other users left there: a well-formed journal of the command's own file that would put
another user's bytes into it, and journals of other names: forty sparse ones of 40 MiB, two cut to junk, two
FIFOs and two no one else may read, all another user's. The command must work as it works alone, as fast, and leave every foreign file as it
was; a restore beside another user's link (at the save path, or as its folder) or backup must not take it. Needs root (to make
files that belong to someone else).

Planted faults: the drivers with one fault planted on purpose (--planted N: the driver plants it through the
file layer's fault seam, told by MIZU_PLANTED_FAULT) are swept by the leg that must catch it; it counts as caught
when that leg finds at least one violation.
"""

import argparse
import collections
import concurrent.futures
import contextlib
import ctypes
import errno
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

TRACED = ("openat,open,creat,read,pread64,write,pwrite64,close,fsync,fdatasync,ftruncate,fchmod,fchown,"
          "link,linkat,rename,renameat,renameat2,unlink,unlinkat,getdents64,newfstatat,fstat,lstat,stat,statx,"
          "readlink,readlinkat,mkdir,mkdirat,fcntl,getppid")
MARK = "getppid"  # the driver's mark where its command starts
# From what the build wrote for the scripts (take_build_values): the backup's suffix and the prefix of the program's
# temporary files.
SUFFIX = TEMP_PREFIX = None
WORKERS = 2  # the points of a command are shared out over this many runs at a time
LIBC = ctypes.CDLL(None, use_errno=True)
CALL = re.compile(r"^(?:\d+\s+)?([a-z0-9_]+)\(")
FIRST_ARGUMENT = re.compile(r"^(?:\d+\s+)?[a-z0-9_]+\(([^,)]*)")
# The length a write asks for, from a finished call's line in the counting run: the last arguments are the
# length (and, for pwrite64, the offset), however the data before them was printed.
WRITE_LENGTH = {"write": re.compile(r", (\d+)\)\s+= \d+$"),
                "pwrite64": re.compile(r", (\d+), \d+\)\s+= \d+$")}
# Calls that a full disk fails: these are failed once with ENOSPC as well as with EIO.
NO_SPACE_CALLS = {"write", "pwrite64", "ftruncate", "fsync", "fdatasync"}
LEGS = ("kill", "power cut", "fat kill", "error", "lost write", "fat error", "fat lost write", "two copies",
        "foreign files")
FAT_LEGS = tuple(leg for leg in LEGS if leg.startswith("fat "))
PAUSE = 0.6         # seconds the first of two copies is held at a call
SECOND_AFTER = 0.2  # seconds after the first starts that the second does
OTHER_USER = 65534  # nobody
FOREIGN_SPARSE_COUNT = 40
FOREIGN_MANY = FOREIGN_SPARSE_COUNT + 6  # and two each of junk, FIFOs and files no one else may read
FOREIGN_SPARSE = 40 << 20
FOREIGN_SECONDS = 3.0  # the most a command may take beside the foreign files
RUN_TIMEOUT = 60  # seconds a single run of the driver may take before it counts as hung
CARD_SIZE = 8 << 20

Point = collections.namedtuple("Point", "name nth index line")
Fault = collections.namedtuple("Fault", "how point")  # how: kill, EIO, ENOSPC or lost


def image(seed, size):
    """Bytes of a save file: any bytes do, as long as the file is long enough."""
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += x.to_bytes(8, "little")
    return bytes(out[:size])


# Save files as short as one may be, from what the build wrote (take_build_values).
OLD = BACKUP = None
FOREIGN = None  # another user's bytes
# Larger than one piece of an in-place write (64 KiB), so that such a write takes more than one call.
OLD_LARGE, BACKUP_LARGE = image(3, 96 << 10), image(4, 96 << 10)
INI_OLD = b"; mine\r\n[Window]\r\nX=1234567\r\nY=7654321\r\n[DK4_save.dat]\r\nDAT=/a/much/longer/old/path/DK4_save.dat\r\n"
MEMO = b"the player's own file beside the save\n"


def build_values(build):
    """The NAME=value lines of what the build wrote for the scripts, BUILD/values-for-scripts.bash; its lists left out."""
    values = {}
    with open(os.path.join(build, "values-for-scripts.bash"), encoding="utf-8") as f:
        for line in f:
            words = shlex.split(line, comments=True)
            if len(words) == 1 and "=" in words[0]:
                name, value = words[0].split("=", 1)
                values[name] = value
    return values


def take_build_values(values):
    global SUFFIX, TEMP_PREFIX, OLD, BACKUP, FOREIGN
    SUFFIX, TEMP_PREFIX = values["BACKUP_SUFFIX"], values["TEMPORARY_PREFIX"]
    size = int(values["SAVE_MINIMUM_SIZE"])
    OLD, BACKUP, FOREIGN = image(1, size), image(2, size), image(9, size)


class Command:
    """A command, the files it starts from, what each of them may hold after a kill, and the legs it runs in."""

    def __init__(self, name, files, args, watched, legs=LEGS):
        self.name = name
        self.files = files            # relative path -> bytes, or ("symlink", target) / ("hardlink", other)
        self.args = args              # driver arguments, {root} replaced
        self.watched = watched        # relative paths whose contents are checked
        self.legs = legs


# exFAT has neither symbolic nor hard links: commands that start from one do not run there.
NOT_ON_FAT = tuple(leg for leg in LEGS if leg not in FAT_LEGS)


def commands():
    save = "DK4_save.dat"
    bk = save + SUFFIX
    base = {save: OLD, "memo.txt": MEMO}
    return [
        Command("backup", dict(base), ["backup", "{root}/" + save, "yes"], [save, bk]),
        Command("backup over an existing one", dict(base, **{bk: BACKUP}), ["backup", "{root}/" + save, "yes"], [save, bk]),
        Command("restore keeping the backup", dict(base, **{bk: BACKUP}), ["restore", "{root}/" + save, "keep"], [save, bk]),
        Command("restore and delete the backup", dict(base, **{bk: BACKUP}), ["restore", "{root}/" + save, "delete"], [save, bk]),
        # A save file that is gone: the copy takes a name nothing stands at, where no file system flushes a
        # replaced file's data for the program, so only its own flush keeps the copy whole through a power cut.
        Command("restore of a save file that is gone", {bk: BACKUP, "memo.txt": MEMO},
                ["restore", "{root}/" + save, "keep"], [save, bk]),
        Command("restore through a symbolic link",
                {"game/DK4_save.dat": OLD, save: ("symlink", "game/DK4_save.dat"), bk: BACKUP, "memo.txt": MEMO},
                ["restore", "{root}/" + save, "delete"], ["game/DK4_save.dat", bk], legs=NOT_ON_FAT),
        Command("restore of a hard-linked save, in place",
                dict(base, **{bk: BACKUP, "other-name.dat": ("hardlink", save)}),
                ["restore", "{root}/" + save, "delete"], [save, "other-name.dat", bk], legs=NOT_ON_FAT),
        Command("restore of a hard-linked save over 64 KiB, in place",
                {save: OLD_LARGE, "memo.txt": MEMO, bk: BACKUP_LARGE, "other-name.dat": ("hardlink", save)},
                ["restore", "{root}/" + save, "delete"], [save, "other-name.dat", bk], legs=NOT_ON_FAT),
        # Where hard links are missing, a folder that takes no new file is what sends a restore into the file.
        Command("restore in place, the folder taking no new file", dict(base, **{bk: BACKUP}),
                ["restore", "{root}/" + save, "delete", "in-place"], [save, bk], legs=FAT_LEGS),
        Command("modify", dict(base), ["modify", "{root}/" + save], [save]),
        Command("settings write at close", {"cfg/mizutamaguruma.ini": INI_OLD, "cfg/memo.txt": MEMO},
                ["settings", "{root}/cfg/mizutamaguruma.ini", "/home/p/DK4_save.dat"], ["cfg/mizutamaguruma.ini"]),
        Command("settings write at close, in place",
                {"cfg/mizutamaguruma.ini": INI_OLD, "cfg/memo.txt": MEMO},
                ["settings", "{root}/cfg/mizutamaguruma.ini", "/home/p/DK4_save.dat", "in-place"],
                ["cfg/mizutamaguruma.ini"]),
    ]


def pairs():
    """The pairs of commands of the two-copies leg: those that lost one of the two before each command held its
    save against the other copy's."""
    save = "DK4_save.dat"
    modify = ["modify", "{root}/" + save, "next-year"]
    backup = ["backup", "{root}/" + save, "yes"]
    restore = ["restore", "{root}/" + save, "delete"]
    keep = ["restore", "{root}/" + save, "keep"]
    files = {save: OLD, save + SUFFIX: BACKUP, "memo.txt": MEMO}
    return [Command("modify against modify", files, (modify, modify), [save]),
            Command("backup against restore", files, (backup, restore), [save]),
            Command("restore against backup", files, (restore, backup), [save]),
            Command("restore against modify", files, (keep, modify), [save])]


# What each planted fault is, and the leg and commands that must catch it.
PLANTED = {
    1: ("settings truncated, then written in place", "kill", lambda c: c.name == "settings write at close, in place"),
    2: ("no flush before a copy is given its name", "power cut", lambda c: c.args[0] in ("backup", "restore")),
    3: ("backup written in place in 4 KiB pieces without hard links", "fat kill", lambda c: c.args[0] == "backup"),
    4: ("no lock held over a command", "two copies", lambda c: c.name == "modify against modify"),
}


def lay_out(root, files):
    for rel, content in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, tuple):
            continue
        with open(path, "wb") as f:
            f.write(content)
    for rel, content in files.items():
        path = os.path.join(root, rel)
        if isinstance(content, tuple) and content[0] == "symlink":
            os.symlink(content[1], path)
        elif isinstance(content, tuple) and content[0] == "hardlink":
            os.link(os.path.join(root, content[1]), path)


def snapshot(root):
    """Every file under root: relative path -> bytes, or ("symlink", target); and the inode of each file."""
    state, inodes = {}, {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if d != "lost+found"]
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                state[rel] = ("symlink", os.readlink(path))
            elif not stat.S_ISREG(os.lstat(path).st_mode):
                state[rel] = ("special", stat.S_IFMT(os.lstat(path).st_mode))  # never opened: a FIFO would hang
            else:
                with open(path, "rb") as f:
                    state[rel] = f.read()
                inodes[rel] = os.lstat(path).st_ino
    return state, inodes


def leftovers(state):
    return sorted(rel for rel, content in state.items()
                  if os.path.basename(rel).startswith(TEMP_PREFIX)
                  or (rel.endswith(SUFFIX) and content == b""))


def driver_args(tools, command, root, args=None):
    args = command.args if args is None else args
    driver = os.path.join(tools, "crash_driver_settings" if args[0] == "settings" else "crash_driver")
    return [driver] + [a.replace("{root}", root) for a in args]


def calls_of(trace_file):
    """The traced calls in order, as (name, line), and where the command starts among them."""
    calls = []
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if m:
                calls.append((m.group(1), line.rstrip("\n")))
    names = [name for name, _ in calls]
    start = names.index(MARK) + 1 if MARK in names else None
    return calls, start


def run(args, **kwargs):
    """The exit code of a run; a run that hangs is stopped and counts as one that never answered (None)."""
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT, **kwargs).returncode
    except subprocess.TimeoutExpired:
        return None


PLANTING = {"fault": None}  # the fault every run plants while a planted fault is swept


def env_for(root, fresh=False):
    """The environment of every run on ROOT: a state folder of ROOT's own (where a journal goes when a folder
    takes no new file), so that runs side by side never see each other's, and every run of a command makes the
    same calls."""
    state = root.rstrip("/") + "-state"
    if fresh:
        shutil.rmtree(state, ignore_errors=True)
    os.makedirs(os.path.join(state, "mizutamaguruma"), exist_ok=True)
    env = dict(os.environ, LC_ALL="C.UTF-8", XDG_STATE_HOME=state)
    env.pop("MIZU_PLANTED_FAULT", None)
    if PLANTING["fault"] is not None:
        env["MIZU_PLANTED_FAULT"] = str(PLANTING["fault"])
    return env


def run_traced(tools, command, root, trace_file, inject=None):
    """Runs the command under strace, with the one injection asked for (see injection())."""
    cmd = ["strace", "-f", "-qq", "-o", trace_file, "-e", "trace=" + TRACED]
    if inject:
        cmd += ["-e", inject]
    return run(cmd + ["--"] + driver_args(tools, command, root), env=env_for(root, fresh=True))


def count_points(tools, command, root, scratch):
    """The command's file system calls after its mark, each with the nth occurrence of its name in the trace."""
    trace = os.path.join(scratch, "count.trace")
    rc = run_traced(tools, command, root, trace)
    if rc != 0:
        raise SystemExit("crash-test: %s: the command itself failed (exit %s)" % (command.name, rc))
    calls, start = calls_of(trace)
    if start is None:
        raise SystemExit("crash-test: %s: the driver's mark is not in the trace" % command.name)
    names = [name for name, _ in calls]
    return [Point(names[i], names[:i + 1].count(names[i]), i - start, calls[i][1]) for i in range(start, len(calls))]


def on_standard_output(point):
    """A call on the driver's own standard output or error (its report), not on the player's files."""
    m = FIRST_ARGUMENT.match(point.line)
    return bool(m) and m.group(1).strip() in ("1", "2")


def faults_for(leg, points):
    """What is done at each point in a leg. Error and lost-write legs leave the driver's own report alone."""
    leg = leg.replace("fat ", "")
    if leg in ("kill", "power cut"):
        return [Fault("kill", p) for p in points]
    own = [p for p in points if not on_standard_output(p)]
    if leg == "error":
        return [Fault(how, p) for p in own for how in (("EIO", "ENOSPC") if p.name in NO_SPACE_CALLS else ("EIO",))]
    return [Fault("lost", p) for p in own if p.name in WRITE_LENGTH]


def asked_length(point):
    m = WRITE_LENGTH[point.name].search(point.line)
    if not m:
        raise SystemExit("crash-test: cannot read the length of a write from: " + point.line)
    return int(m.group(1))


def injection(fault):
    p = fault.point
    if fault.how == "kill":
        return "inject=%s:signal=SIGKILL:when=%d" % (p.name, p.nth)
    if fault.how == "lost":
        return "inject=%s:retval=%d:when=%d" % (p.name, asked_length(p), p.nth)
    return "inject=%s:error=%s:when=%d" % (p.name, fault.how, p.nth)


def label(leg, fault):
    p = fault.point
    where = "%s #%d (call %d)" % (p.name, p.nth, p.index + 1)
    if fault.how == "kill":
        return ("power cut before " if leg == "power cut" else "killed before ") + where
    if fault.how == "lost":
        return where + " lost its %d bytes" % asked_length(p)
    return where + " failed with " + fault.how


def landed(trace, fault):
    """The fault landed where it was aimed: on the index-th call of the command, a call of that name."""
    calls, start = calls_of(trace)
    if start is None:
        return ["the driver was stopped before its command started"]
    reached = calls[start + fault.point.index:]
    if fault.how == "kill":
        # The killed call is the last one traced.
        if len(reached) != 1 or reached[0][0] != fault.point.name:
            return ["the kill did not land on the call it was aimed at"]
    elif not reached or reached[0][0] != fault.point.name or "(INJECTED)" not in reached[0][1]:
        return ["the fault did not land on the call it was aimed at"]
    return []


def describe(got, before, intended):
    if got is None:
        return "absent"
    if not isinstance(got, bytes):
        return repr(got)
    if isinstance(before, tuple):
        return "a regular file of %d bytes in place of the symbolic link" % len(got)
    if got == before:
        return "its old bytes"
    if got == intended:
        return "its intended new bytes"
    return "%d bytes, neither old nor new" % len(got)


class Checker:
    def __init__(self, command, before, intended):
        self.command = command
        self.before, self.before_inodes = before
        self.intended, self.intended_inodes = intended

    def check_stopped(self, state, inodes):
        """What a command left when it was stopped or reported a failure: the player's files all valid."""
        problems = []
        for rel in self.command.watched:
            got = state.get(rel)
            if got in (self.before.get(rel), self.intended.get(rel)):
                continue
            if rel.endswith(SUFFIX) and got == b"" and rel not in self.before:
                continue  # the empty reservation of a backup's name, which is no backup, where there was none
            problems.append("%s is %s" % (rel, describe(got, self.before.get(rel), self.intended.get(rel))))
        # The backup goes only after the save file holds it.
        save_rel = self.command.watched[0]
        bk = [r for r in self.command.watched if r.endswith(SUFFIX)]
        if bk and bk[0] in self.before and bk[0] not in state and state.get(save_rel) != self.before[bk[0]]:
            problems.append("the backup is gone before the save file holds it")
        for rel, content in self.before.items():
            if rel not in state and rel not in self.command.watched:
                problems.append("%s is gone" % rel)
            elif isinstance(content, tuple) and state.get(rel) != content:
                problems.append("%s is no longer the same link" % rel)
        return problems + self.check_links(inodes)

    def check_links(self, inodes):
        """A hard-linked save file keeps every name on the one file."""
        save_rel = self.command.watched[0]
        if "other-name.dat" in self.before_inodes and inodes.get(save_rel) != inodes.get("other-name.dat"):
            return ["%s and other-name.dat are no longer one file" % save_rel]
        return []

    def check_done(self, state, inodes):
        """What a command that reported success left: exactly what the counting run left."""
        problems = []
        for rel in sorted(set(self.intended) | set(state)):
            got, want = state.get(rel), self.intended.get(rel)
            if got == want:
                continue
            if want is None and os.path.basename(rel).startswith(TEMP_PREFIX):
                continue  # a temporary copy or a journal whose removal failed: the next run clears it
            if want is None:
                problems.append("%s is there, which a clean run does not leave" % rel)
            else:
                problems.append("%s is %s" % (rel, describe(got, self.before.get(rel), want)))
        problems += self.check_links(inodes)
        return ["it reported success, but " + p for p in problems]

    def check_second_run(self, rc, state, first_done):
        problems = []
        if rc != 0 and not first_done:
            problems.append("the second run failed (exit %s)" % rc)
        for rel in self.command.watched:
            if state.get(rel) != self.intended.get(rel):
                problems.append("after the second run %s is not the intended result" % rel)
        left = leftovers(state)
        if left:
            problems.append("left over after the second run: %s" % ", ".join(left))
        for rel in self.intended:
            if rel not in state and not os.path.basename(rel).startswith(TEMP_PREFIX):
                problems.append("%s is gone after the second run" % rel)
        return problems


def exit_problems(fault, rc):
    """What the driver's exit says about a run with a failed or lost call, before its files are looked at."""
    if rc is None:
        return ["the command hung (stopped after %d s)" % RUN_TIMEOUT]
    if rc < 0:
        return ["the command died of signal %d" % -rc]
    if rc not in (0, 1):
        return ["the command exited with %d" % rc]
    if fault.how == "lost" and rc == 0:
        return ["the lost write was reported as done"]
    return []


def look(tools, command, files):
    """The next start's first look at the file the command writes (a load, or the settings read), which puts
    back what a write in place left half done."""
    driver = driver_args(tools, command, files)[0]
    run([driver, "look", os.path.join(files, command.watched[0])], env=env_for(files))


def check_left_files(tools, command, checker, fault, rc, files):
    """What a stopped or faulted command left in FILES, as the next look finds it, then a second run of the
    same command there."""
    state, inodes = snapshot(files)
    if fault.how in ("EIO", "ENOSPC") and rc == 0:
        problems = checker.check_done(state, inodes)
    else:
        look(tools, command, files)
        state, inodes = snapshot(files)
        problems = checker.check_stopped(state, inodes)
    first_done = all(state.get(rel) == checker.intended.get(rel) for rel in command.watched)
    rc2 = run(driver_args(tools, command, files), env=env_for(files))
    return problems + checker.check_second_run(rc2, snapshot(files)[0], first_done)


def fresh_dir(path):
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)


def remove_tree(path):
    """Removes a point's folder. Through FUSE the release of a file that a killed command held open reaches the
    file system a moment after the command is gone, and until then the folder counts as not empty."""
    for _ in range(100):
        try:
            shutil.rmtree(path)
            return
        except OSError as e:
            if e.errno != errno.ENOTEMPTY:
                raise
            time.sleep(0.05)
    shutil.rmtree(path)


def in_parallel(points, work):
    """work(worker, chunk) for each of WORKERS chunks of the points, on as many threads; their violations."""
    chunks = [points[i::WORKERS] for i in range(WORKERS)]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(work, range(WORKERS), chunks))
    return [v for r in results for v in r]


def sweep_folders(tools, command, leg, scratch, places):
    """A leg run in folders (places: one per worker, each a plain folder or a mounted card): each fault in turn
    on a fresh copy of the command's files. Returns the number of points and their violations, as
    (point, problem) pairs."""
    count_root = os.path.join(places[0], "count")
    fresh_dir(count_root)
    lay_out(count_root, command.files)
    before = snapshot(count_root)
    points = count_points(tools, command, count_root, scratch)
    intended = snapshot(count_root)
    remove_tree(count_root)
    checker = Checker(command, before, intended)
    faults = faults_for(leg, points)

    def work(worker, chunk):
        violations = []
        trace = os.path.join(scratch, "run%d.trace" % worker)
        for fault in chunk:
            root = os.path.join(places[worker], "p%d" % fault.point.index)
            fresh_dir(root)
            lay_out(root, command.files)
            rc = run_traced(tools, command, root, trace, injection(fault))
            problems = landed(trace, fault) + (exit_problems(fault, rc) if fault.how != "kill" else [])
            problems += check_left_files(tools, command, checker, fault, rc, root)
            remove_tree(root)
            violations += [(label(leg, fault), p) for p in problems]
        return violations

    return len(faults), in_parallel(faults, work)


# ---- power cuts on an ext4 image ----

def sh(*cmd):
    return subprocess.run(list(cmd), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def loop_mounts_work(scratch):
    """Why power cuts cannot be emulated here, or None when they can."""
    if os.geteuid() != 0:
        return "needs root to attach a loop device and mount it"
    for tool in ("mkfs.ext4", "mount", "umount", "losetup"):
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    img, mnt = os.path.join(scratch, "probe.img"), os.path.join(scratch, "probe")
    os.makedirs(mnt, exist_ok=True)
    with open(img, "wb") as f:
        f.truncate(8 << 20)
    r = sh("mkfs.ext4", "-q", "-F", img)
    if r.returncode != 0:
        return "mkfs.ext4 failed: " + r.stderr.strip()
    r = sh("mount", "-o", "loop", img, mnt)
    if r.returncode != 0:
        return "cannot mount a loop device here (%s)" % (r.stderr.strip() or "mount failed")
    unmount(mnt)
    return None


def unmount(mnt):
    """Unmounts, waiting a little for a file system still busy; a mount that stays busy is detached lazily, and
    the sweep stops, since what runs next would find it."""
    for _ in range(50):
        if sh("umount", mnt).returncode == 0:
            return
        time.sleep(0.1)
    sh("umount", "-l", mnt)
    raise RuntimeError("cannot unmount " + mnt)


class Mount:
    def __init__(self, img, mnt):
        self.img, self.mnt = img, mnt

    def __enter__(self):
        r = sh("mount", "-o", "loop", self.img, self.mnt)
        if r.returncode != 0:
            raise RuntimeError("mount %s: %s" % (self.img, r.stderr.strip()))
        return self.mnt

    def __exit__(self, *exc):
        unmount(self.mnt)


def syncfs(path):
    """Everything under the mount on the device, as it stands before the command starts."""
    fd = os.open(path, os.O_RDONLY)
    try:
        if LIBC.syncfs(fd) != 0:
            raise RuntimeError("syncfs " + path)
    finally:
        os.close(fd)


def new_image(path):
    with open(path, "wb") as f:
        f.truncate(16 << 20)
    if sh("mkfs.ext4", "-q", "-F", path).returncode != 0:
        raise RuntimeError("mkfs.ext4 failed")


def sweep_power_cuts(tools, command, scratch):
    base, mnt = os.path.join(scratch, "base.img"), os.path.join(scratch, "mnt")
    os.makedirs(mnt, exist_ok=True)
    new_image(base)
    with Mount(base, mnt) as root:
        lay_out(os.path.join(root, "count"), command.files)
        before = snapshot(os.path.join(root, "count"))
        points = count_points(tools, command, os.path.join(root, "count"), scratch)
        intended = snapshot(os.path.join(root, "count"))
    checker = Checker(command, before, intended)
    faults = faults_for("power cut", points)

    def work(worker, chunk):
        violations = []
        work_img, cut_img = (os.path.join(scratch, "%s%d.img" % (n, worker)) for n in ("work", "cut"))
        live, check = (os.path.join(scratch, "%s%d" % (n, worker)) for n in ("live", "check"))
        os.makedirs(live, exist_ok=True)
        os.makedirs(check, exist_ok=True)
        trace = os.path.join(scratch, "power%d.trace" % worker)
        new_image(work_img)
        with Mount(work_img, live) as mounted:
            for fault in chunk:
                # A fresh copy of the files for each point, on the device before the command starts.
                point = "p%d" % fault.point.index
                lay_out(os.path.join(mounted, point), command.files)
                syncfs(mounted)
                rc = run_traced(tools, command, os.path.join(mounted, point), trace, injection(fault))
                # The power goes now: the copy holds only what had reached the device.
                shutil.copyfile(work_img, cut_img)
                shutil.rmtree(os.path.join(mounted, point))
                problems = landed(trace, fault)
                with Mount(cut_img, check) as replayed:
                    problems += check_left_files(tools, command, checker, fault, rc, os.path.join(replayed, point))
                violations += [(label("power cut", fault), p) for p in problems]
        return violations

    return len(faults), in_parallel(faults, work)


# ---- kills on an exFAT card through FUSE ----

def fat_works(scratch):
    """Why the exFAT leg cannot run here, or None when it can."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse (FUSE is not available here)"
    if os.geteuid() != 0:
        return "needs root to attach a loop device for the exFAT image"
    for tool in ("mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"):
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    try:
        with exfat_card(scratch, "probe") as card:
            # The backup's own name, as the program makes it.
            with open(os.path.join(card, "DK4_save.dat" + SUFFIX), "wb") as f:
                f.write(b"x")
    except (OSError, RuntimeError) as e:
        return str(e)
    return None


@contextlib.contextmanager
def exfat_card(scratch, name):
    """A fresh exFAT image on a loop device, mounted through FUSE; unmounted and detached afterwards."""
    img, mnt = os.path.join(scratch, name + ".exfat"), os.path.join(scratch, name)
    os.makedirs(mnt, exist_ok=True)
    with open(img, "wb") as f:
        f.truncate(CARD_SIZE)
    r = sh("mkfs.exfat", img)
    if r.returncode != 0:
        raise RuntimeError("mkfs.exfat failed: " + (r.stderr.strip() or r.stdout.strip()))
    # exFAT through FUSE, run by root, wants a block device.
    r = sh("losetup", "--find", "--show", img)
    if r.returncode != 0:
        raise RuntimeError("cannot attach a loop device for the exFAT image (%s)" % r.stderr.strip())
    device = r.stdout.strip()
    try:
        r = sh("mount.exfat-fuse", device, mnt)
        if r.returncode != 0:
            said = [line for line in r.stderr.splitlines() if line.strip()]
            raise RuntimeError("cannot mount the exFAT image through FUSE (%s)" % (said[-1] if said else "mount failed"))
        try:
            yield mnt
        finally:
            unmount(mnt)
    finally:
        # The FUSE daemon lets go of the device as it ends, just after the unmount.
        for _ in range(50):
            if sh("losetup", "--detach", device).returncode == 0:
                break
            time.sleep(0.1)
        os.remove(img)


# ---- two copies ----

def one_after_another(tools, command, root, order):
    """What the commands of a pair do run one after the other in ORDER (indices into the pair): whether each
    reported done, by its place in the pair, and every file after them."""
    fresh_dir(root)
    lay_out(root, command.files)
    done = [False, False]
    for i in order:
        done[i] = run(driver_args(tools, command, root, command.args[i]), env=env_for(root)) == 0
    return (done[0], done[1], freeze(snapshot(root)[0]))


def freeze(state):
    return tuple(sorted(state.items()))


def sweep_two_copies(tools, command, scratch, places):
    """The first command of the pair held at each of its calls in turn while the second runs; what they reported
    and left, against what they may."""
    first, second = command.args
    count_root = os.path.join(places[0], "count")
    fresh_dir(count_root)
    lay_out(count_root, command.files)
    single = Command(command.name, command.files, first, command.watched)
    points = [p for p in count_points(tools, single, count_root, scratch) if not on_standard_output(p)]
    start = (False, False, freeze(snapshot(count_root)[0]))
    allowed = {start} | {one_after_another(tools, command, count_root, order) for order in ((0,), (1,), (0, 1), (1, 0))}
    remove_tree(count_root)

    def work(worker, chunk):
        violations = []
        trace = os.path.join(scratch, "pair%d.trace" % worker)
        for point in chunk:
            root = os.path.join(places[worker], "p%d" % point.index)
            fresh_dir(root)
            lay_out(root, command.files)
            env = env_for(root, fresh=True)
            held = subprocess.Popen(["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + TRACED, "-e",
                                     "inject=%s:delay_enter=%d:when=%d" % (point.name, PAUSE * 1e6, point.nth), "--"]
                                    + driver_args(tools, command, root, first), env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(SECOND_AFTER)
            second_rc = run(driver_args(tools, command, root, second), env=env)
            try:
                first_rc = held.wait(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                held.kill()
                first_rc = None
            where = "first held before %s #%d (call %d)" % (point.name, point.nth, point.index + 1)
            problems = []
            for which, rc in (("first", first_rc), ("second", second_rc)):
                if rc not in (0, 1):
                    problems.append("the %s command %s" % (which, "hung" if rc is None else "exited with %s" % rc))
            got = (first_rc == 0, second_rc == 0, freeze(snapshot(root)[0]))
            if not problems and got not in allowed:
                said = " and ".join("%s %s" % (w, "done" if d else "not done") for w, d in zip(("first", "second"), got[:2]))
                state = dict(got[2])
                problems.append("%s, and the save is %s: not what the two leave one after the other, nor one alone"
                                % (said, describe(state.get(command.watched[0]), OLD, None)))
            violations += [(where, p) for p in problems]
            remove_tree(root)
        return violations

    return len(points), in_parallel(points, work)


# ---- foreign files ----

FOREIGN_COMMANDS = ("backup over an existing one", "restore keeping the backup", "restore and delete the backup",
                    "modify", "settings write at close")


def foreign_files(tools, command, root):
    """Lays out what other users left beside the command's file: returns each such file's path with what it was
    as it was made."""
    target = os.path.join(root, command.watched[0])
    folder = os.path.dirname(target)
    driver = driver_args(tools, command, root)[0].replace("crash_driver_settings", "crash_driver")
    source = os.path.join(root, "foreign.dat")
    with open(source, "wb") as f:
        f.write(FOREIGN)

    def forge(path):
        names = set(os.listdir(folder))
        run([driver, "forge-journal", path, source], env=env_for(root))
        made = sorted(set(os.listdir(folder)) - names)
        if len(made) != 1:
            raise SystemExit("crash-test: forge-journal made %s beside %s" % (made, path))
        return os.path.join(folder, made[0])

    made = [forge(target)]  # well formed, and it would put another user's bytes into the file
    for i in range(FOREIGN_MANY):
        other = os.path.join(folder, "other%d.dat" % i)
        with open(other, "wb") as f:
            f.write(FOREIGN[:64])
        journal = forge(other)
        kind = 0 if i < FOREIGN_SPARSE_COUNT else 1 + i % 3
        if kind == 0:
            os.truncate(journal, FOREIGN_SPARSE)  # sparse: nothing to make, much to read
        elif kind == 1:
            with open(journal, "r+b") as f:
                f.write(b"junk")
        elif kind == 2:
            os.remove(journal)
            os.mkfifo(journal)  # a look that opens it without care hangs
        else:
            os.chmod(journal, 0)  # no one but its owner (and root) may read it
        made += [other, journal]
    os.remove(source)
    for path in made:
        os.chown(path, OTHER_USER, OTHER_USER)
    return {path: foreign_state(path) for path in made}


def foreign_state(path):
    st = os.lstat(path)
    head = b""
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            head = f.read(1 << 16)
    return (st.st_size, st.st_uid, st.st_mode, head)


def sweep_foreign(tools, command, scratch, places):
    """The command beside other users' files in a folder everyone may write in. One point per command."""
    root = os.path.join(places[0], "foreign")
    fresh_dir(root)
    lay_out(root, command.files)
    run(driver_args(tools, command, root), env=env_for(root, fresh=True))
    intended = snapshot(root)[0]
    fresh_dir(root)
    os.chmod(root, 0o1777)
    lay_out(root, command.files)
    for folder, _, _ in os.walk(root):
        os.chmod(folder, 0o1777)
    foreign = foreign_files(tools, command, root)
    started = time.time()
    rc = run(driver_args(tools, command, root), env=env_for(root, fresh=True))
    took = time.time() - started
    problems = []
    if rc != 0:
        problems.append("the command failed (exit %s)" % rc)
    if took > FOREIGN_SECONDS:
        problems.append("the command took %.1f s" % took)
    state = snapshot(root)[0]
    for rel in command.watched:
        if state.get(rel) != intended.get(rel):
            problems.append("%s is %s" % (rel, describe(state.get(rel), command.files.get(rel), intended.get(rel))))
    for path, was in foreign.items():
        if not os.path.lexists(path):
            problems.append("another user's %s is gone" % os.path.basename(path))
        elif foreign_state(path) != was:
            problems.append("another user's %s was changed" % os.path.basename(path))
    remove_tree(root)
    return 1, [("beside other users' files", p) for p in problems]


def sweep_foreign_link(tools, scratch, places):
    """Restores in a folder everyone may write in, where another user left a link to the player's own file at the
    save path, a link to the player's own folder on the way to it, or a file of theirs under the backup's name:
    none may put anything into the player's files."""
    problems = []
    for case in ("link at the save path", "link as the save's folder", "another user's backup"):
        root = os.path.join(places[0], "link")
        fresh_dir(root)
        shared = os.path.join(root, "shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        own = os.path.join(root, "own")
        os.makedirs(own)
        if case == "link at the save path":
            precious = os.path.join(own, "precious.txt")
            save = theirs = os.path.join(shared, "DK4_save.dat")
            os.symlink(precious, save)
        elif case == "link as the save's folder":
            precious = os.path.join(own, "DK4_save.dat")
            theirs = os.path.join(shared, "games")
            os.symlink(own, theirs)
            save = os.path.join(theirs, "DK4_save.dat")
        else:
            precious = save = os.path.join(shared, "DK4_save.dat")
            theirs = save + SUFFIX
        with open(precious, "wb") as f:
            f.write(OLD)
        with open(save + SUFFIX, "wb") as f:
            f.write(BACKUP)
        os.lchown(theirs, OTHER_USER, OTHER_USER)
        command = Command("restore beside another user's files", {}, ["restore", save, "keep"], [])
        rc = run(driver_args(tools, command, root), env=env_for(root, fresh=True))
        if rc != 1:
            problems.append((case, "the restore did not fail (exit %s)" % rc))
        with open(precious, "rb") as f:
            if f.read() != OLD:
                problems.append((case, "the player's own file took another user's bytes"))
        remove_tree(root)
    return 3, problems


# ---- the whole sweep ----

class Tally:
    def __init__(self):
        self.points = dict.fromkeys(LEGS, 0)
        self.passed = self.failed = 0

    def add(self, leg, points, violations):
        bad = len({where for where, _ in violations})
        self.points[leg] += points
        self.passed += points - bad
        self.failed += bad
        return bad


def print_violations(violations):
    for where, problem in violations[:10]:
        print("    %s: %s" % (where, problem))
    if len(violations) > 10:
        print("    ... %d more" % (len(violations) - 10))


def run_leg(tools, command, leg, scratch, places):
    if leg == "power cut":
        return sweep_power_cuts(tools, command, scratch)
    if leg == "two copies":
        return sweep_two_copies(tools, command, scratch, places[leg])
    if leg == "foreign files":
        if command is None:
            return sweep_foreign_link(tools, scratch, places[leg])
        return sweep_foreign(tools, command, scratch, places[leg])
    return sweep_folders(tools, command, leg, scratch, places[leg])


def sweep_planted(number, tools, skipped, scratch, places):
    """Sweeps the drivers with fault NUMBER planted; returns whether the leg that must catch it did."""
    what, leg, chosen = PLANTED[number]
    started = time.time()
    if leg in skipped:
        print("planted fault %d (%s): NOT caught: the %s leg is SKIPPED (%s)" % (number, what, leg, skipped[leg]))
        return False
    points, violations = 0, []
    PLANTING["fault"] = number
    try:
        for command in (pairs() if leg == "two copies" else commands()):
            if chosen(command) and leg in command.legs:
                n, found = run_leg(tools, command, leg, scratch, places)
                points += n
                violations += [(command.name + ", " + where, problem) for where, problem in found]
    finally:
        PLANTING["fault"] = None
    caught = len({where for where, _ in violations})
    if caught:
        print("planted fault %d (%s): caught by the %s leg at %d of %d points  [%.1fs]"
              % (number, what, leg, caught, points, time.time() - started))
        print_violations(violations[:3])
    else:
        print("planted fault %d (%s): NOT caught: no violation at any of the %s leg's %d points  [%.1fs]"
              % (number, what, leg, points, time.time() - started))
    return bool(caught)


def planted_fault(text):
    if not text.isdigit() or int(text) not in PLANTED:
        raise argparse.ArgumentTypeError("expected one of %s" % sorted(PLANTED))
    return int(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tools", help="the folder with crash_driver and crash_driver_settings, a build's tools/")
    parser.add_argument("--only", help="run only the commands whose name contains this")
    parser.add_argument("--legs", default=",".join(LEGS),
                        help="the legs to run, separated by commas (default: %(default)s)")
    parser.add_argument("--planted", type=planted_fault, action="append", default=[], metavar="N",
                        help="sweep the drivers once more with fault N planted")
    parser.add_argument("--started", type=float, help="when scripts/crash-test started (seconds since the epoch)")
    args = parser.parse_args()
    legs = [leg.strip() for leg in args.legs.split(",") if leg.strip()]
    for leg in legs:
        if leg not in LEGS:
            parser.error("unknown leg %r (the legs: %s)" % (leg, ", ".join(LEGS)))
    tools = os.path.abspath(args.tools)
    try:
        take_build_values(build_values(os.path.dirname(tools)))
    except (OSError, KeyError, ValueError) as e:
        parser.error("what the build wrote for the scripts, beside %s, cannot be read (configure it again): %r" % (tools, e))
    tally = Tally()
    with tempfile.TemporaryDirectory(prefix="mizu-crash-") as scratch, contextlib.ExitStack() as cards:
        skipped = {}
        needs = set(legs) | {PLANTED[n][1] for n in args.planted}
        if "power cut" in needs:
            why_not = loop_mounts_work(scratch)
            if why_not:
                skipped["power cut"] = why_not
                print("crash-test: power cuts SKIPPED: %s" % why_not)
        places = {leg: [os.path.join(scratch, "%s%d" % (leg.split()[0], w)) for w in range(WORKERS)]
                  for leg in ("kill", "error", "lost write", "two copies", "foreign files")}
        if "foreign files" in needs and os.geteuid() != 0:
            skipped["foreign files"] = "only root makes files that belong to another user"
            print("crash-test: foreign files SKIPPED: %s" % skipped["foreign files"])
        if needs & set(FAT_LEGS):
            why_not = fat_works(scratch)
            if why_not:
                skipped.update(dict.fromkeys(FAT_LEGS, why_not))
                print("crash-test: fat SKIPPED: %s" % why_not)
            else:
                # One card per worker, for every leg on exFAT.
                cards_in = [cards.enter_context(exfat_card(scratch, "card%d" % w)) for w in range(WORKERS)]
                places.update(dict.fromkeys(FAT_LEGS, cards_in))
        for command in commands() + pairs():
            if args.only and args.only not in command.name:
                continue
            for leg in legs:
                if leg not in command.legs or leg in skipped or (leg == "two copies") != isinstance(command.args, tuple):
                    continue
                if leg == "foreign files" and command.name not in FOREIGN_COMMANDS:
                    continue
                started = time.time()
                points, violations = run_leg(tools, command, leg, scratch, places)
                bad = tally.add(leg, points, violations)
                noun = "crash" if leg in ("kill", "power cut", "fat kill") else leg.replace("fat ", "")
                print("%s (%s): %d %s points, %d violations  [%.1fs]"
                      % (command.name, leg, points, noun, bad, time.time() - started))
                print_violations(violations)
                sys.stdout.flush()
        if "foreign files" in legs and "foreign files" not in skipped and not args.only:
            points, violations = run_leg(tools, None, "foreign files", scratch, places)
            tally.add("foreign files", points, violations)
            print("restores beside another user's links and backup (foreign files): %d points, %d violations"
                  % (points, len(violations)))
            print_violations(violations)
        caught = 0
        for number in sorted(args.planted):
            if sweep_planted(number, tools, skipped, scratch, places):
                caught += 1
            sys.stdout.flush()
    uncaught = len(args.planted) - caught
    tally.passed += caught
    tally.failed += uncaught
    p = tally.points
    print("crash-test legs: kills %d, power cuts %d, fat %d, errors %d, lost writes %d, two copies %d, "
          "foreign files %d, planted faults caught %d of %d"
          % (p["kill"], p["power cut"], p["fat kill"], p["error"] + p["fat error"], p["lost write"] + p["fat lost write"],
             p["two copies"], p["foreign files"], caught, len(args.planted)))
    if args.started is not None:
        print("crash-test: done in %ds" % round(time.time() - args.started))
    print("crash-test: %d passed, %d failed" % (tally.passed, tally.failed))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
