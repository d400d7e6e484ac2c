#!/usr/bin/env python3
"""The press-focus check's own test: qml-press-focus.py run on planted trees,
each with the outcome it must have.

    qml-press-focus-selftest.py SOURCE_ROOT

1. In qml-press-focus/planted every line the check must report ends in a
   "// finding" comment; the check must report those lines and no other.
2. The program's own QML files with one planted control beside them (a chip
   that takes the keyboard when clicked): the check must fail on that file
   alone.
3. An allow entry that allows nothing fails the run.
"""
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECK = HERE / 'qml-press-focus.py'
PLANTED = HERE / 'qml-press-focus' / 'planted'
FINDING = re.compile(r'^(App/\S+\.qml):(\d+): ')

PLANTED_CHIP = '''import QtQuick
import Ovik

OvikPressStyle {
    id: sendChip
    objectName: "plantedSendChip"
    contentItem: Text { text: "Send now" }
    onClicked: {
        sendChip.forceActiveFocus()
    }
}
'''


def run(root, allow=None):
    args = [sys.executable, str(CHECK), str(root)] + ([str(allow)] if allow else [])
    done = subprocess.run(args, capture_output=True, text=True)
    found = set()
    for line in done.stdout.splitlines():
        m = FINDING.match(line)
        if m:
            found.add((m.group(1), int(m.group(2))))
    return done, found


def marked(root):
    found = set()
    for path in sorted((root / 'App').rglob('*.qml')):
        for number, line in enumerate(path.read_text().splitlines(), 1):
            if re.search(r'//\s*finding\s*$', line):
                found.add((str(path.relative_to(root)), number))
    return found


def main(argv):
    if len(argv) != 2:
        print('usage: qml-press-focus-selftest.py SOURCE_ROOT')
        return 2
    source = Path(argv[1]).resolve()
    failures = []

    done, found = run(PLANTED, Path('/dev/null'))
    expected = marked(PLANTED)
    if done.returncode != 1:
        failures.append(f'planted: exit code {done.returncode}, not 1\n{done.stdout}{done.stderr}')
    for missed in sorted(expected - found):
        failures.append(f'planted: not reported: {missed[0]}:{missed[1]}')
    for extra in sorted(found - expected):
        failures.append(f'planted: reported but not planted: {extra[0]}:{extra[1]}')

    with tempfile.TemporaryDirectory() as tmp:
        copy = Path(tmp) / 'root'
        shutil.copytree(source / 'App', copy / 'App', ignore=shutil.ignore_patterns('*.cpp', '*.h', '*.txt'))
        done, found = run(copy)
        if done.returncode != 0:
            failures.append(f'the program as it is: exit code {done.returncode}\n{done.stdout}{done.stderr}')
        planted = copy / 'App' / 'Library' / 'PlantedSendChip.qml'
        planted.write_text(PLANTED_CHIP)
        done, found = run(copy)
        if done.returncode != 1 or found != {('App/Library/PlantedSendChip.qml', 8)}:
            failures.append(f'a planted chip among the program\'s files: exit code {done.returncode}, '
                            f'findings {sorted(found)}\n{done.stdout}')

        allow = Path(tmp) / 'allow'
        allow.write_text('App/Planted/Controls.qml  nobody  allows nothing\n')
        done, _ = run(PLANTED, allow)
        if done.returncode != 1 or 'allows nothing any longer' not in done.stdout:
            failures.append(f'an unused allow entry: exit code {done.returncode}\n{done.stdout}')

    for failure in failures:
        print(failure)
    print('ok' if not failures else f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
