#!/usr/bin/env python3
"""The crash sweep behind scripts/crash-test.

Each command of the program is run once under strace to list the file system calls it makes, then once more
for each of those calls, killed (SIGKILL) just before it. After each kill the files are checked:

  - the save file holds its old bytes or its intended new bytes, exactly;
  - a file under the backup's name is a whole copy (of what it may hold) or absent;
  - no file the player owns is gone;
  - a second run of the same command succeeds, leaves the intended result and clears what the killed run left
    behind (this program's temporary files, an empty reservation of the backup's name).

Power cuts: the same points on a small ext4 image on a loop device. The command runs on the mounted image and
is killed at the point; the image file is copied at once, so the copy holds only what the kernel had already
written to the device (the journal's running transaction and data not yet written back are lost, as in a power
cut); the copy is mounted, which replays its journal, and checked the same way. The copy never holds a block
that was not written, nor a write torn or reordered by a disk's cache: it shows the order the kernel wrote in.
"""

import argparse
import concurrent.futures
import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TRACED = ("openat,open,creat,read,pread64,write,pwrite64,close,fsync,fdatasync,ftruncate,fchmod,fchown,"
          "link,linkat,rename,renameat,renameat2,unlink,unlinkat,getdents64,newfstatat,fstat,lstat,stat,statx,"
          "readlink,readlinkat,mkdir,mkdirat,fcntl,getppid")
MARK = "getppid"  # the driver's mark where its command starts
SUFFIX = "_みずたまぐるまバックアップ"
TEMP_PREFIX = ".mizutamaguruma-"
WORKERS = 2  # the points of a command are shared out over this many runs at a time
LIBC = ctypes.CDLL(None, use_errno=True)
CALL = re.compile(r"^(?:\d+\s+)?([a-z0-9_]+)\(")


def image(seed, size=32768):
    """Bytes of a save file: any bytes do, as long as the file is long enough."""
    out = bytearray()
    x = seed
    while len(out) < size:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += x.to_bytes(8, "little")
    return bytes(out[:size])


OLD, BACKUP = image(1), image(2)
INI_OLD = b"; mine\r\n[Window]\r\nX=1234567\r\nY=7654321\r\n[DK4_save.dat]\r\nDAT=/a/much/longer/old/path/DK4_save.dat\r\n"
MEMO = b"the player's own file beside the save\n"


class Command:
    """A command, the files it starts from, and what each of them may hold after a kill."""

    def __init__(self, name, files, args, watched, in_place_padding=False):
        self.name = name
        self.files = files            # relative path -> bytes, or ("symlink", target) / ("hardlink", other)
        self.args = args              # driver arguments, {root} replaced
        self.watched = watched        # relative paths whose contents are checked
        self.in_place_padding = in_place_padding


def commands():
    save = "DK4_save.dat"
    bk = save + SUFFIX
    base = {save: OLD, "memo.txt": MEMO}
    return [
        Command("backup", dict(base), ["backup", "{root}/" + save, "yes"], [save, bk]),
        Command("backup over an existing one", dict(base, **{bk: BACKUP}), ["backup", "{root}/" + save, "yes"], [save, bk]),
        Command("restore keeping the backup", dict(base, **{bk: BACKUP}), ["restore", "{root}/" + save, "keep"], [save, bk]),
        Command("restore and delete the backup", dict(base, **{bk: BACKUP}), ["restore", "{root}/" + save, "delete"], [save, bk]),
        Command("restore through a symbolic link",
                {"game/DK4_save.dat": OLD, save: ("symlink", "game/DK4_save.dat"), bk: BACKUP, "memo.txt": MEMO},
                ["restore", "{root}/" + save, "delete"], ["game/DK4_save.dat", bk]),
        Command("restore of a hard-linked save, in place",
                dict(base, **{bk: BACKUP, "other-name.dat": ("hardlink", save)}),
                ["restore", "{root}/" + save, "delete"], [save, "other-name.dat", bk]),
        Command("modify", dict(base), ["modify", "{root}/" + save], [save]),
        Command("settings write at close", {"cfg/mizutamaguruma.ini": INI_OLD, "cfg/memo.txt": MEMO},
                ["settings", "{root}/cfg/mizutamaguruma.ini", "/home/p/DK4_save.dat"], ["cfg/mizutamaguruma.ini"]),
        Command("settings write at close, in place",
                {"cfg/mizutamaguruma.ini": INI_OLD, "cfg/memo.txt": MEMO},
                ["settings", "{root}/cfg/mizutamaguruma.ini", "/home/p/DK4_save.dat", "in-place"],
                ["cfg/mizutamaguruma.ini"], in_place_padding=True),
    ]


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
            else:
                with open(path, "rb") as f:
                    state[rel] = f.read()
                inodes[rel] = os.lstat(path).st_ino
    return state, inodes


def leftovers(state):
    return sorted(rel for rel, content in state.items()
                  if os.path.basename(rel).startswith(TEMP_PREFIX)
                  or (rel.endswith(SUFFIX) and content == b""))


def driver_args(tools, command, root):
    driver = os.path.join(tools, "crash_driver_settings" if command.args[0] == "settings" else "crash_driver")
    return [driver] + [a.replace("{root}", root) for a in command.args]


def calls_of(trace_file):
    """The traced calls in order, as names, and where the command starts among them."""
    names = []
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if m:
                names.append(m.group(1))
    start = names.index(MARK) + 1 if MARK in names else None
    return names, start


def run_traced(driver, command, root, trace_file, kill_at=None):
    """Runs the command under strace; with kill_at = (name, nth), SIGKILL before that call."""
    cmd = ["strace", "-f", "-qq", "-o", trace_file, "-e", "trace=" + TRACED]
    if kill_at:
        cmd += ["-e", "inject=%s:signal=SIGKILL:when=%d" % kill_at]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run(cmd + ["--"] + driver_args(driver, command, root), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).returncode


def count_points(driver, command, root, scratch):
    """The command's file system calls: (name, nth occurrence of that name) for each, and the final state."""
    trace = os.path.join(scratch, "count.trace")
    rc = run_traced(driver, command, root, trace)
    if rc != 0:
        raise SystemExit("crash-test: %s: the command itself failed (exit %d)" % (command.name, rc))
    names, start = calls_of(trace)
    if start is None:
        raise SystemExit("crash-test: %s: the driver's mark is not in the trace" % command.name)
    points = []
    for i in range(start, len(names)):
        points.append((names[i], names[:i + 1].count(names[i]), i - start))
    return points


class Checker:
    def __init__(self, command, before, intended):
        self.command = command
        self.before, self.before_inodes = before
        self.intended, self.intended_inodes = intended

    def allowed(self, rel):
        """What a watched file may hold after a kill: its old bytes or its intended new ones (None: absent)."""
        options = {self.before.get(rel), self.intended.get(rel)}
        return options

    def check_after_kill(self, state, inodes):
        problems = []
        for rel in self.command.watched:
            got = state.get(rel)
            allowed = self.allowed(rel)
            if got in allowed:
                continue
            if self.command.in_place_padding and isinstance(got, bytes):
                new = self.intended.get(rel)
                if got.startswith(new) and got[len(new):].strip(b" ") == b"":
                    continue  # the new text and blanks: reads as the new settings
            what = "absent" if got is None else "%d bytes, neither old nor new" % len(got) if isinstance(got, bytes) else repr(got)
            problems.append("%s is %s" % (rel, what))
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
        # A hard-linked save file keeps every name on the one file.
        if "other-name.dat" in self.before_inodes and inodes.get(save_rel) != inodes.get("other-name.dat"):
            problems.append("%s and other-name.dat are no longer one file" % save_rel)
        return problems

    def check_second_run(self, rc, state, first_done):
        problems = []
        if rc != 0 and not first_done:
            problems.append("the second run failed (exit %d)" % rc)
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


def fresh_dir(path):
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)


def in_parallel(points, work):
    """work(worker, chunk) for each of WORKERS chunks of the points, on as many threads; their violations."""
    chunks = [points[i::WORKERS] for i in range(WORKERS)]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        results = list(pool.map(work, range(WORKERS), chunks))
    return [v for r in results for v in r]


def sweep_kills(driver, command, scratch):
    root = os.path.join(scratch, "files")
    fresh_dir(root)
    lay_out(root, command.files)
    before = snapshot(root)
    points = count_points(driver, command, root, scratch)
    intended = snapshot(root)
    checker = Checker(command, before, intended)

    def work(worker, chunk):
        violations = []
        root = os.path.join(scratch, "files%d" % worker)
        trace = os.path.join(scratch, "kill%d.trace" % worker)
        for name, nth, index in chunk:
            fresh_dir(root)
            lay_out(root, command.files)
            run_traced(driver, command, root, trace, (name, nth))
            problems = check_point(trace, index, name)
            problems += check_left_files(driver, command, checker, intended, root)
            violations += ["killed before %s #%d (call %d): %s" % (name, nth, index + 1, p) for p in problems]
        return violations

    return len(points), in_parallel(points, work)


def check_left_files(driver, command, checker, intended, files):
    """What a stopped command left in FILES, then a second run of the same command there."""
    state, inodes = snapshot(files)
    problems = checker.check_after_kill(state, inodes)
    first_done = all(state.get(rel) == intended[0].get(rel) for rel in command.watched)
    rc = subprocess.run(driver_args(driver, command, files), stdout=subprocess.PIPE).returncode
    return problems + checker.check_second_run(rc, snapshot(files)[0], first_done)


def check_point(trace, index, name):
    """The kill landed where it was aimed: before the index-th call of the command, a call of that name."""
    names, start = calls_of(trace)
    if start is None:
        return ["the driver was killed before its command started"]
    reached = names[start:]
    if len(reached) != index + 1 or reached[-1] != name:
        return ["the kill did not land on the call it was aimed at"]
    return []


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
    sh("umount", mnt)
    return None


class Mount:
    def __init__(self, img, mnt):
        self.img, self.mnt = img, mnt

    def __enter__(self):
        r = sh("mount", "-o", "loop", self.img, self.mnt)
        if r.returncode != 0:
            raise RuntimeError("mount %s: %s" % (self.img, r.stderr.strip()))
        return self.mnt

    def __exit__(self, *exc):
        for _ in range(50):
            if sh("umount", self.mnt).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("cannot unmount " + self.mnt)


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


def sweep_power_cuts(driver, command, scratch):
    base, mnt = os.path.join(scratch, "base.img"), os.path.join(scratch, "mnt")
    os.makedirs(mnt, exist_ok=True)
    new_image(base)
    with Mount(base, mnt) as root:
        lay_out(os.path.join(root, "count"), command.files)
        before = snapshot(os.path.join(root, "count"))
        points = count_points(driver, command, os.path.join(root, "count"), scratch)
        intended = snapshot(os.path.join(root, "count"))
    checker = Checker(command, before, intended)

    def work(worker, chunk):
        violations = []
        work_img, cut_img = (os.path.join(scratch, "%s%d.img" % (n, worker)) for n in ("work", "cut"))
        live, check = (os.path.join(scratch, "%s%d" % (n, worker)) for n in ("live", "check"))
        os.makedirs(live, exist_ok=True)
        os.makedirs(check, exist_ok=True)
        trace = os.path.join(scratch, "power%d.trace" % worker)
        new_image(work_img)
        with Mount(work_img, live) as mounted:
            for name, nth, index in chunk:
                # A fresh copy of the files for each point, on the device before the command starts.
                point = "p%d" % index
                lay_out(os.path.join(mounted, point), command.files)
                syncfs(mounted)
                run_traced(driver, command, os.path.join(mounted, point), trace, (name, nth))
                # The power goes now: the copy holds only what had reached the device.
                shutil.copyfile(work_img, cut_img)
                shutil.rmtree(os.path.join(mounted, point))
                problems = check_point(trace, index, name)
                with Mount(cut_img, check) as replayed:
                    problems += check_left_files(driver, command, checker, intended, os.path.join(replayed, point))
                violations += ["power cut before %s #%d (call %d): %s" % (name, nth, index + 1, p) for p in problems]
        return violations

    return len(points), in_parallel(points, work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tools", help="the folder with crash_driver and crash_driver_settings")
    parser.add_argument("--only", help="run only the commands whose name contains this")
    args = parser.parse_args()
    driver = os.path.abspath(args.tools)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="mizu-crash-") as scratch:
        why_not = loop_mounts_work(scratch)
        if why_not:
            print("crash-test: power cuts SKIPPED: %s; only the kills are checked" % why_not)
        for command in commands():
            if args.only and args.only not in command.name:
                continue
            halves = [("kill", sweep_kills)] + ([] if why_not else [("power cut", sweep_power_cuts)])
            for half, sweep in halves:
                started = time.time()
                points, violations = sweep(driver, command, scratch)
                bad = len({v.split(":")[0] for v in violations})
                passed += points - bad
                failed += bad
                print("%s (%s): %d crash points, %d violations  [%.1fs]" % (command.name, half, points, bad, time.time() - started))
                for v in violations[:10]:
                    print("    " + v)
                if len(violations) > 10:
                    print("    ... %d more" % (len(violations) - 10))
                sys.stdout.flush()
    print("crash-test: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
