"""The checks after a soak: the tables against what the operators and the simulator logged,
and every table's index against its records."""

import collections
import csv
import io
import pathlib
import re
import subprocess

REPLIED_BY_OWN = 0x0400
REPLIED_BY_OTHER = 0x0800
CLOSED_BY_OWN = 0x2000
CLOSED_BY_OTHER = 0x4000
WAITING_FOR_REPLY = 0x8000


def dump(xbase, table):
    """The table's records in record-number order, as dicts of text."""
    text = subprocess.run([xbase, 'dump', str(table), '--csv'], check=True, capture_output=True,
                          encoding='latin-1').stdout
    return list(csv.DictReader(io.StringIO(text)))


def number(text):
    return int(float(text)) if text.strip() else 0


def check_replies(xbase, database, replies, torn=frozenset()):
    """Faults where an acknowledged reply is not in LogResponse or the flag bits it set on the
    event's rows are gone. A reply sets its bits on the rows that were there before it; rows
    written in the second before it may have come just after, so they are left out, and so are
    the `torn` records, which the index lost (and so the viewer never saw)."""
    faults = []
    responses = collections.Counter()
    for row in dump(xbase, database / 'LogResponse.dbf'):
        if row['DELETED'] != '0':
            continue
        responses[(number(row['EVENT_ID']), number(row['PROFILE_ID']),
                   row['RSP_TEXT'].strip())] += 1
    # Operators share profiles, so two of them may both be shown the one "Close" that the first
    # of them recorded: each reply shown needs a row, not a row of its own.
    for key in {(r['event'], r['profile'], r['text']) for r in replies}:
        if responses[key] == 0:
            faults.append(f'LogResponse has no reply {key} that an operator was shown')
    rows_by_event = collections.defaultdict(list)
    for record, row in enumerate(dump(xbase, database / 'LogAlarm.dbf'), start=1):
        rows_by_event[number(row['EVENT_ID'])].append(
            (record, number(row['TIME']), number(row['TECH_ID']), number(row['ESCL_FLAGS'])))
    for reply in replies:
        for record, when, tech, flags in rows_by_event[reply['event']]:
            if flags == 0 or when >= reply['from'] - 1 or record in torn:
                continue
            own = tech == reply['profile']
            bits = REPLIED_BY_OWN if own else REPLIED_BY_OTHER
            if reply['close']:
                bits |= CLOSED_BY_OWN if own else CLOSED_BY_OTHER
            if flags & bits != bits:
                faults.append(f'LogAlarm record {record} of event {reply["event"]} has flags '
                              f'{flags:#x}, without {bits & ~flags:#x} of reply "{reply["text"]}"')
    return faults


SIM_APPEND = re.compile(r'append LogAlarm row (\d+) of event (\d+)$')
SIM_FLAGS = re.compile(r'set ESCL_FLAGS (\d+) on LogAlarm row (\d+)$')


def check_simulator_log(xbase, database, log_lines):
    """Faults where a row the simulator said it appended, or a bit it said it set, is missing.
    The viewer clears only the waiting-for-reply bit."""
    rows = dump(xbase, database / 'LogAlarm.dbf')
    faults = []
    appended = changed = 0
    for line in log_lines:
        if match := SIM_APPEND.search(line):
            appended += 1
            record, event = int(match.group(1)), int(match.group(2))
            if record > len(rows) or number(rows[record - 1]['EVENT_ID']) != event:
                faults.append(f'LogAlarm record {record} of event {event} is missing')
        elif match := SIM_FLAGS.search(line):
            changed += 1
            flags, record = int(match.group(1)), int(match.group(2))
            have = number(rows[record - 1]['ESCL_FLAGS']) if record <= len(rows) else 0
            if (have | WAITING_FOR_REPLY) & flags != flags:
                faults.append(f'LogAlarm record {record} has flags {have:#x}, '
                              f'the simulator set {flags:#x}')
    return faults, appended, changed


NAMED_RECORD = re.compile(r'record (\d+)')


def check_indexes(xbase, folders, torn):
    """`xbase check` of every table. Faults are (table, output) of each table that fails, but
    for tags whose faults all name records of `torn[table]`, which are listed in the second
    result."""
    faults, torn_found = [], []
    for folder in folders:
        for table in sorted(pathlib.Path(folder).glob('*.dbf')):
            result = subprocess.run([xbase, 'check', str(table)], capture_output=True,
                                    encoding='latin-1')
            if result.returncode == 0:
                continue
            output = (result.stdout + result.stderr).strip()
            # Faults go to standard error; standard output has the tags found sound, notes and
            # the summary of records checked again, none of which names a fault.
            failing = result.stderr.strip().splitlines()
            misses = [NAMED_RECORD.search(line) for line in failing]
            if all(m and int(m.group(1)) in torn.get(table.stem, ()) for m in misses):
                torn_found += [(table.name, line) for line in failing]
            else:
                faults.append((table.name, output))
    return faults, torn_found
