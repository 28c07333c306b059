"""The soak: sdxhost with the real extension on a demo data folder, sendrix-sim writing to it
at a high rate (killed with SIGKILL and restarted now and then, the tables paused every
minute), and simulated operators signing on, listing, opening details, replying and closing.
Afterwards the tables are checked against what everyone logged, every index is checked, and
the host's memory curve is judged. Loopback only; exits 1 when any check fails."""

import argparse
import json
import os
import pathlib
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from web_operator import ACTIONS_PER_SESSION, Operator
from rss_plot import rss_svg
import table_checks

REPO = pathlib.Path(__file__).resolve().parents[2]
MIB = 1024 * 1024
# Memory is judged from the end of the warm-up on, once the host's caches and thread stacks
# have reached their working size.
WARM_UP_SHARE = 0.25
RSS_GROWTH_ALLOWED = 1.10
RSS_SLACK_MIB = 2.0
MEMORY_JUDGED_FROM_MINUTES = 5
# glibc keeps up to 7 freed blocks of each size up to 1 KiB in a cache per thread, for that
# thread alone. Each of the host's 512 workers fills its own as it happens to serve requests, so
# with the caches on the host's memory climbs for as long as workers are still meeting new sizes
# (up to about 235 KiB a worker), whatever the host does. The judged run turns them off in the
# host, which hides nothing the host allocates: every block it holds is still counted.
NO_THREAD_CACHES = 'glibc.malloc.tcache_count=0'
# How far back from the last row sendrix-sim run changes flags.
RECENT_ROWS = 20


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('minutes', nargs='?', type=float, default=10.0)
    parser.add_argument('--build', default=str(REPO / 'build'),
                        help='the build folder with sdxhost, sdxremote.so, sendrix-sim, xbase')
    parser.add_argument('--work', help='scratch folder (default: BUILD/soak), made afresh')
    parser.add_argument('--operators', type=int, default=50)
    parser.add_argument('--sim-rate', type=float, default=200,
                        help="sendrix-sim run's steps per second")
    parser.add_argument('--pause-every', type=float, default=60.0,
                        help='seconds between database pauses (0: none)')
    parser.add_argument('--pause-seconds', type=float, default=5.0)
    parser.add_argument('--kill-every', type=float, default=20.0,
                        help='mean seconds between SIGKILLs of the simulator (0: none)')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--thread-caches', action='store_true',
                        help="leave glibc's per-thread allocator caches on in the host")
    parser.add_argument('--docs', action='store_true',
                        help='write the results to docs/soak.md and docs/soak-rss.svg')
    return parser.parse_args()


class Programs:
    def __init__(self, build):
        build = pathlib.Path(build)
        self.host = build / 'host' / 'sdxhost'
        self.extension = build / 'sdxremote.so'
        self.sim = build / 'tools' / 'sendrix_sim' / 'sendrix-sim'
        self.xbase = build / 'tools' / 'xbase' / 'xbase'
        for program in (self.host, self.extension, self.sim, self.xbase):
            if not program.exists():
                sys.exit(f'soak: {program} is missing; build it first (scripts/build)')


class Simulator:
    """sendrix-sim run, restartable after a kill; its --verbose log goes to one file."""

    def __init__(self, programs, data, rate, env, log_path, seed):
        self.argv = [str(programs.sim), 'run', str(data), '--rate', str(rate),
                     '--verbose']
        self.env = env
        self.log = open(log_path, 'w')
        self.seed = seed
        self.process = None
        self.kills = 0
        self.starts = 0
        self.torn = {'LogAlarm': set(), 'LogResponse': set()}  # record numbers per table

    def start(self):
        self.starts += 1
        # A new seed per start, so that a restart does not replay the same steps.
        self.process = subprocess.Popen(self.argv + ['--seed', str(self.seed + self.starts)],
                                        env=self.env, stdout=self.log, stderr=self.log)

    def kill(self, database):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.kills += 1
        # The records it may have been writing: one it appended but had not yet logged, and
        # the recent LogAlarm rows whose flags it changes.
        self.log.flush()
        appended = re.findall(r'append LogAlarm row (\d+) ',
                              pathlib.Path(self.log.name).read_text(errors='replace'))
        count = record_count(database / 'LogAlarm.dbf')
        logged = int(appended[-1]) if appended else 0
        self.torn['LogAlarm'].update(range(max(1, min(logged + 1, count - RECENT_ROWS)),
                                           count + 1))
        self.torn['LogResponse'].add(record_count(database / 'LogResponse.dbf'))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait()
        self.log.close()
        return code


def record_count(table):
    """The record count in a DBF header."""
    with open(table, 'rb') as dbf:
        return int.from_bytes(dbf.read(8)[4:8], 'little')


def start_host(programs, work, env):
    host = subprocess.Popen(
        [str(programs.host), '--listen', '127.0.0.1:0', '--root', str(work / 'site'),
         '--extension', str(programs.extension), '--access-log', str(work / 'access.log')],
        env=env, stdout=subprocess.PIPE, stderr=open(work / 'host-stderr.txt', 'w'), text=True)
    line = host.stdout.readline()
    match = re.search(r'http://127\.0\.0\.1:(\d+)/', line)
    if match is None:
        host.kill()
        sys.exit(f'soak: sdxhost did not start: {line!r}')
    # Keep draining whatever else the host says, so that it never blocks on a full pipe.
    threading.Thread(target=lambda: [None for _ in host.stdout], daemon=True).start()
    return host, int(match.group(1))


def sample_rss(pid, started, samples, stop, every):
    while True:
        values = {}
        try:
            with open(f'/proc/{pid}/status') as status:
                for line in status:
                    name, _, rest = line.partition(':')
                    if name in ('VmRSS', 'RssAnon'):
                        values[name] = int(rest.split()[0]) / 1024
        except OSError:
            return
        if 'VmRSS' not in values:  # the host has ended and is not yet reaped
            return
        samples.append((time.monotonic() - started, values['VmRSS'], values['RssAnon']))
        if stop.wait(every):
            return


def judge_rss(samples, seconds):
    """(flat, summary) of the anonymous memory after the warm-up."""
    # A host that ended early leaves no sample after the warm-up: then its last one is judged.
    settled = [s for s in samples if s[0] >= seconds * WARM_UP_SHARE] or samples[-1:]
    base = settled[0][2]
    peak = max(s[2] for s in settled)
    allowed = base * RSS_GROWTH_ALLOWED + RSS_SLACK_MIB
    return peak <= allowed, {
        'rss_start_mib': samples[0][1], 'rss_end_mib': samples[-1][1],
        'rss_max_mib': max(s[1] for s in samples),
        'anon_start_mib': samples[0][2], 'anon_after_warm_up_mib': base,
        'anon_end_mib': samples[-1][2], 'anon_max_after_warm_up_mib': peak,
        'anon_allowed_mib': allowed}


def run(args):
    programs = Programs(args.build)
    work = pathlib.Path(args.work or pathlib.Path(args.build) / 'soak')
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # A copy of the site: saved filters are written beside the templates.
    shutil.copytree(REPO / 'site', work / 'site')
    data = work / 'data'
    subprocess.run([str(programs.sim), 'init', str(data), '--templates', str(work / 'site'),
                    '--seed', str(args.seed)], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ, SDX_EVHUB_INI=str(data / 'evhub.ini'), SDX_CONFIG_DIR=str(work),
               # The soak's own pause events: its pauses reach no other host.
               SDX_OBJECT_NAME_SUFFIX=f'-soak-{os.getpid()}')
    seconds = args.minutes * 60
    host_env = dict(env)
    if not args.thread_caches:
        host_env['GLIBC_TUNABLES'] = ':'.join(
            filter(None, [env.get('GLIBC_TUNABLES'), NO_THREAD_CACHES]))
    host, port = start_host(programs, work, host_env)
    started = time.monotonic()
    stop_sampling = threading.Event()
    samples = []
    sampler = threading.Thread(target=sample_rss, args=(host.pid, started, samples,
                                                        stop_sampling, 2.0 if seconds < 300 else 5.0))
    sampler.start()
    simulator = Simulator(programs, data, args.sim_rate, env, work / 'sim-log.txt',
                          args.seed)
    simulator.start()
    stop_operators = threading.Event()
    operators = [Operator(n, port, stop_operators, args.seed) for n in range(args.operators)]
    for operator in operators:
        operator.start()

    chance = random.Random(args.seed)
    pauses = pause_faults = 0
    next_pause = started + args.pause_every if args.pause_every > 0 else float('inf')
    next_kill = (started + chance.uniform(0.5, 1.5) * args.kill_every if args.kill_every > 0
                 else float('inf'))
    deadline = started + seconds
    while (now := time.monotonic()) < deadline:
        if now >= next_pause:
            pauses += 1
            for state in ('on', 'off'):
                result = subprocess.run([str(programs.sim), 'pause', str(data), state], env=env)
                pause_faults += result.returncode != 0
                if state == 'on':
                    time.sleep(args.pause_seconds)
            next_pause += args.pause_every
        elif now >= next_kill:
            simulator.kill(data / 'database')
            simulator.start()
            next_kill = now + chance.uniform(0.5, 1.5) * args.kill_every
        else:
            time.sleep(min(0.2, max(0.0, min(next_pause, next_kill, deadline) - now)))

    stop_operators.set()
    for operator in operators:
        operator.join()
    sim_exit = simulator.stop()
    ran_for = time.monotonic() - started
    stop_sampling.set()
    sampler.join()
    host.send_signal(signal.SIGTERM)
    host_exit = host.wait()

    database = data / 'database'
    replies = [r for o in operators for r in o.replies]
    errors = [e for o in operators for e in o.errors]
    lost = [l for o in operators for l in o.lost]
    sim_lines = (work / 'sim-log.txt').read_text(errors='replace').splitlines()
    reply_faults = table_checks.check_replies(str(programs.xbase), database, replies,
                                              simulator.torn['LogAlarm'])
    sim_faults, sim_appended, sim_changed = table_checks.check_simulator_log(
        str(programs.xbase), database, sim_lines)
    index_faults, torn = table_checks.check_indexes(str(programs.xbase), [data, database],
                                                    simulator.torn)
    flat, memory = judge_rss(samples, ran_for)
    # A short run reports its memory but does not judge it: the worker threads' allocator
    # arenas and the index page cache are still filling after two minutes.
    memory_judged = args.minutes >= MEMORY_JUDGED_FROM_MINUTES

    requests = sum(o.requests for o in operators)
    result = {
        'minutes': round(ran_for / 60, 2),
        'operators': len(operators),
        'requests': requests,
        'requests_per_second': round(requests / ran_for, 1),
        'http_errors': len(errors),
        'replies_acknowledged': len(replies),
        'replies_closing': sum(r['close'] for r in replies),
        'replies_to_closed_events': sum(o.skipped for o in operators),
        'replies_lost_on_pages': len(lost),
        'reply_faults_in_tables': len(reply_faults),
        'simulator_rows_appended': sim_appended,
        'simulator_flag_changes': sim_changed,
        'simulator_faults_in_tables': len(sim_faults),
        'simulator_kills': simulator.kills,
        'simulator_exit': sim_exit,
        'pauses': pauses,
        'pause_command_failures': pause_faults,
        'tables_failing_xbase_check': len(index_faults),
        'index_faults_from_kills': len(torn),
        'host_exit': host_exit,
        'rss_flat': flat,
        'rss_judged': memory_judged,
        'thread_caches': args.thread_caches,
        **{k: round(v, 1) for k, v in memory.items()},
    }
    passed = (not errors and not lost and not reply_faults and not sim_faults and
              not index_faults and (flat or not memory_judged) and host_exit == 0 and sim_exit == 0 and
              pause_faults == 0)
    result['passed'] = passed
    (work / 'result.json').write_text(json.dumps(result, indent=2) + '\n')
    svg = rss_svg(samples, f'sdxhost memory over a {ran_for / 60:.0f}-minute soak')
    (work / 'soak-rss.svg').write_text(svg)

    for label, items in (('HTTP errors', errors), ('replies lost on pages', lost),
                         ('reply faults', reply_faults), ('simulator faults', sim_faults),
                         ('xbase check', index_faults), ('torn by a kill', torn)):
        for item in items[:10]:
            print(f'soak: {label}: {item}', file=sys.stderr)
    print(json.dumps(result, indent=2))
    if args.docs:
        write_docs(args, result, svg)
    return 0 if passed else 1


def write_docs(args, result, svg):
    """docs/soak.md and its memory curve, from this run."""
    (REPO / 'docs' / 'soak-rss.svg').write_text(svg)
    rows = '\n'.join(f'| {name.replace("_", " ")} | {value} |' for name, value in result.items())
    (REPO / 'docs' / 'soak.md').write_text(f"""# Soak

`scripts/soak [MINUTES]` (default 10) runs, on loopback only, `sdxhost` with the real extension
on a fresh `sendrix-sim init` data folder while `sendrix-sim run` writes to the same tables
at {args.sim_rate:g} steps a second and {args.operators} simulated operators (threads of a small
HTTP client) sign on with the password digest the sign-on page posts, open the filter page,
list events, open details, reply and close on the details page, and acknowledge or close
ticked events from the list, following the list's self-submitting answer as a browser does.
Each operator logs off and signs on again every {ACTIONS_PER_SESSION} actions. Meanwhile the
simulator is killed with SIGKILL and restarted about every {args.kill_every:g} seconds, in the
middle of its writes, and the tables are paused (`sendrix-sim pause on`, {args.pause_seconds:g}
seconds, `off`) every {args.pause_every:g} seconds.

Afterwards it checks:

- every request answered 200 with a whole page and none of the pages' error texts;
- every reply an operator was shown is in LogResponse, and the bits it set (replied, and
  closed for a closing) are still set on every row of the event that was there before it;
  a reply the page did not show counts as lost unless the event was already closed;
- every row and flag bit the simulator logged (`run --verbose`) is in LogAlarm;
- `xbase check` passes on every table. A kill in the middle of an append can leave the new
  record in some tags of the production index and not in others, since the engine writes the
  record and then its keys tag by tag; faults that name only records the simulator may have
  been writing when it was killed are counted apart ("index faults from kills"), every other
  fault fails the soak;
- the host's anonymous memory (RssAnon) after the first quarter of the run stays within 10%
  and {RSS_SLACK_MIB:g} MiB of its value then; the resident size (VmRSS) is reported beside it.
  Runs shorter than {MEMORY_JUDGED_FROM_MINUTES} minutes report the memory without judging it.

## What the host's memory holds

Each part of it that grows with the load has a bound set by the worker count or a cache's cap,
not by the tables' size or the run's length:

- each of the 512 worker threads: its stack as deep as requests have reached (about 36 KiB
  each, 18 MiB in all, reached in the first seconds), civetweb's 16 KiB request buffer and the
  48 KiB read-ahead of request bodies, touched only as far as heads and bodies reach;
- response buffers (64 KiB each) are lent from a pool for one response at a time, so they
  follow the responses in flight; the pool keeps at most 64 idle;
- each index file's page cache holds at most 16,384 decoded pages and is emptied whenever
  another process changes the file; it reserves nothing, so closing and opening the tables for
  a database pause leaves nothing behind;
- glibc's per-thread allocator caches: up to 7 freed blocks of each size up to 1 KiB per
  thread, up to about 235 KiB per worker. With 512 workers they fill for as long as workers
  meet new sizes, so the soak turns them off in the host (`{NO_THREAD_CACHES}` in
  `GLIBC_TUNABLES`) and judges the host's own memory; every block the host holds is still
  counted, so a leak still shows. `--thread-caches` runs with glibc's default: two-minute runs
  of the same build with a pause every 10 seconds went from 37.0 MiB at half a minute to 40.1
  MiB at the end with them, and from 28.5 to 29.5 MiB without them.
  A server that wants less can set the same tunable (or a small `tcache_count`) in the host's
  environment.

`scripts/test` runs a two-minute version (CTest test `soak_short`, labels `e2e;soak`).

## Last run

`scripts/soak {args.minutes:g}{' --thread-caches' if args.thread_caches else ''} --docs` on {time.strftime('%Y-%m-%d')}, 2 shared cores:

{rows}

![sdxhost memory over the soak](soak-rss.svg)
""")


if __name__ == '__main__':
    sys.exit(run(parse_args()))
