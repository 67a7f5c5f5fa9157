#!/usr/bin/python3
"""Start-up of windowed programs, side by side on one X display.

Usage: startup.py RUNS NAME:TITLE:COMMAND [NAME:TITLE:COMMAND ...]

The programs are started in turn, RUNS times each after one unmeasured warm-up round. Start-up is the time
from just before the process is started to the X server's MapNotify of a top-level window of that process
(told by _NET_WM_PID) whose title is TITLE; any other window mapped first (a message box) is an error. Peak
RSS is the process's VmHWM one second after the map. Beside them, the processor time its threads had used by
the map (from the scheduler's statistics, so other programs' load hardly moves it). Prints each program's
medians and then, for each of the others, a line `against NAME: startup_ratio=R rss_ratio=Q cpu_ratio=C` of the
first program against it.
"""
import os
import select
import shlex
import signal
import statistics
import subprocess
import sys
import time

from Xlib import X, display, error


def window_pid_and_title(d, window):
    try:
        return _window_pid_and_title(d, window)
    except error.BadWindow:
        return None, ''  # a window already gone again (Wine maps and destroys helper windows at start)


def _window_pid_and_title(d, window):
    pid_atom = d.intern_atom('_NET_WM_PID')
    name_atom = d.intern_atom('_NET_WM_NAME')
    utf8 = d.intern_atom('UTF8_STRING')
    pid = window.get_full_property(pid_atom, X.AnyPropertyType)
    name = window.get_full_property(name_atom, utf8)
    title = name.value.decode('utf-8') if name and isinstance(name.value, bytes) else (window.get_wm_name() or '')
    return (pid.value[0] if pid else None), title


def cpu_ms(pid):
    total = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/schedstat') as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass  # a thread that has just ended
    return total / 1e6


def start_and_measure(d, root, command, title):
    # Events before the start are not ours.
    while d.pending_events():
        d.next_event()
    started = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    try:
        deadline = started + 20
        while True:
            if not d.pending_events():
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([d.fileno()], [], [], left)[0]:
                    raise RuntimeError(f'{command[0]}: no window mapped within 20 s')
                continue
            event = d.next_event()
            if event.type != X.MapNotify or event.event != root:
                continue
            mapped = time.monotonic()
            cpu = cpu_ms(process.pid)
            pid, shown = window_pid_and_title(d, event.window)
            if pid != process.pid:
                continue
            if shown != title:
                raise RuntimeError(f'{command[0]}: mapped "{shown}" before "{title}"')
            break
        time.sleep(1)
        with open(f'/proc/{process.pid}/status') as status:
            hwm_kb = next(int(line.split()[1]) for line in status if line.startswith('VmHWM:'))
        return (mapped - started) * 1000, hwm_kb / 1024, cpu
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    programs = []
    for spec in sys.argv[2:]:
        name, title, command = spec.split(':', 2)
        programs.append((name, title, shlex.split(command)))
    d = display.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    results = {name: ([], [], []) for name, _, _ in programs}
    for run in range(runs + 1):
        for name, title, command in programs:
            measured = start_and_measure(d, root, command, title)
            if run > 0:
                for kept, value in zip(results[name], measured):
                    kept.append(value)
    medians = {}
    for name, _, _ in programs:
        times, rss, cpu = results[name]
        medians[name] = (statistics.median(times), statistics.median(rss), statistics.median(cpu))
        print(f'{name}: start-up to map {medians[name][0]:.1f} ms (median of {runs}: '
              f'{" ".join(f"{t:.1f}" for t in times)}), peak RSS {medians[name][1]:.2f} MB (median; '
              f'{" ".join(f"{r:.2f}" for r in rss)}), processor time to map {medians[name][2]:.1f} ms (median)')
    first = medians[programs[0][0]]
    for name, _, _ in programs[1:]:
        m = medians[name]
        print(f'against {name}: startup_ratio={first[0] / m[0]:.3f} rss_ratio={first[1] / m[1]:.3f} '
              f'cpu_ratio={first[2] / m[2]:.3f}')


if __name__ == '__main__':
    main()
