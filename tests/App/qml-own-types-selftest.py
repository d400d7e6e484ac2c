#!/usr/bin/env python3
"""The QML check's own test: qml-own-types.py run on planted trees and on
broken import folders, each with the outcome it must have.

    qml-own-types-selftest.py QMLLINT BUILD_QML_DIR QT_QML_DIR SOURCE_ROOT

In the planted trees (qml-own-types/planted, and qml-own-types/vanished for
types gone from a module's type information) every line the check must
report carries a "missing: <member or type>" comment; the check must report
those lines and no other.
"""
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
CHECK = HERE / 'qml-own-types.py'
PLANTED = HERE / 'qml-own-types' / 'planted'
UNREADABLE = HERE / 'qml-own-types' / 'unreadable'
VANISHED = HERE / 'qml-own-types' / 'vanished'
UNLISTED = HERE / 'qml-own-types' / 'unlisted'
MARK = re.compile(r'//\s*missing:\s*(\w+)')
FINDING = re.compile(r'^(App/\S+\.qml):(\d+):\d+: .*?"(\w+)"')


def marked(root):
    found = set()
    for path in sorted((root / 'App').rglob('*.qml')):
        for number, line in enumerate(path.read_text().splitlines(), 1):
            m = MARK.search(line)
            if m:
                found.add((str(path.relative_to(root)), number, m.group(1)))
    return found


def without_components(qmltypes, names):
    """A qmltypes text without the Component blocks of the named C++ types."""
    text = qmltypes.read_text()
    for name in names:
        at = text.index(f'name: "{name}"')
        start = text.rindex('Component {', 0, at)
        depth, end = 0, start
        while True:
            depth += {'{': 1, '}': -1}.get(text[end], 0)
            end += 1
            if depth == 0 and text[end - 1] == '}':
                break
        text = text[:start] + text[end:]
    qmltypes.write_text(text)


def imports_copy(build_qml, folder, change):
    """The built modules copied to a folder, Ovik.Relay changed by `change`
    (given the module's folder)."""
    shutil.copytree(build_qml, folder, ignore=shutil.ignore_patterns('*.a'))
    change(folder / 'Ovik' / 'Relay')
    return folder


def run_check(qmllint, build_qml, qt_qml, root, allow):
    run = subprocess.run([sys.executable, str(CHECK), qmllint, str(build_qml), qt_qml,
                          str(root), str(allow)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    findings = set()
    for line in run.stderr.splitlines():
        m = FINDING.match(line)
        if m:
            findings.add((m.group(1), int(m.group(2)), m.group(3)))
    return run.returncode, findings, run.stdout + run.stderr


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    qmllint, build_qml, qt_qml, source_root = argv[1:5]
    planted = marked(PLANTED)
    assert planted, f'no "missing:" marks under {PLANTED}'
    vanished = marked(VANISHED)
    assert vanished, f'no "missing:" marks under {VANISHED}'
    work = Path(tempfile.mkdtemp(prefix='qml-own-types-selftest-'))
    try:
        empty_imports = work / 'empty'
        empty_imports.mkdir()
        # The built modules, but Ovik.Relay without its type information.
        no_relay_types = work / 'no-relay-types'
        shutil.copytree(build_qml, no_relay_types, ignore=shutil.ignore_patterns('*.a'))
        for path in (no_relay_types / 'Ovik' / 'Relay').glob('*.qmltypes'):
            path.unlink()
        # Two of Ovik.Relay's C++ types gone from its type information, as
        # when a class loses QML_ELEMENT or its header leaves the sources.
        types_gone = imports_copy(build_qml, work / 'types-gone', lambda relay: [
            without_components(p, ['ovik::RelaySettings', 'ovik::AudioRelay'])
            for p in relay.glob('*.qmltypes')])
        # Ovik.Relay's type information an empty Module.
        empty_module = imports_copy(build_qml, work / 'empty-module', lambda relay: [
            p.write_text('import QtQuick.tooling 1.2\n\nModule {}\n') for p in relay.glob('*.qmltypes')])
        # Ovik.Relay's qmldir without its typeinfo line.
        no_typeinfo = imports_copy(build_qml, work / 'no-typeinfo', lambda relay: (relay / 'qmldir').write_text(
            ''.join(l for l in (relay / 'qmldir').read_text().splitlines(True) if not l.startswith('typeinfo'))))
        empty_allow = work / 'empty.allow'
        empty_allow.write_text('')
        stale_allow = work / 'stale.allow'
        stale_allow.write_text((PLANTED / 'allow').read_text()
                               + 'RelaySettings.repo  an entry no reading needs\n')

        # name, tree, import folder, allow list, exit status, findings, texts
        # [, texts the output must not hold]
        cases = [
            ('misspelt members are reported, the ones spelled right are not',
             PLANTED, build_qml, PLANTED / 'allow', 1, planted, []),
            ('an allow-list entry nothing needs fails the run',
             PLANTED, build_qml, stale_allow, 1, planted,
             ['nothing needs "RelaySettings.repo" any longer']),
            ('the tree against an emptied import folder fails',
             Path(source_root), empty_imports, empty_allow, 1, set(),
             [f'no Ovik module under {empty_imports}', 'Ovik does not import',
              'Ovik.Relay does not import']),
            ('a module without its type information fails; its misses are not guessed',
             PLANTED, no_relay_types, empty_allow, 1, set(),
             ['Ovik.Relay: its type information', 'Ovik.Relay does not import']),
            ('a file qmllint cannot read fails',
             UNREADABLE, build_qml, empty_allow, 1, set(),
             ['App/Relay/Unreadable.qml:9:1: qmllint could not read the file']),
            ('types gone from their module are reported where they are used',
             VANISHED, types_gone, empty_allow, 1, vanished, []),
            ('the real tree with RelaySettings gone fails on the Sync section',
             Path(source_root), types_gone, HERE / 'qml-own-types.allow', 1, None,
             ['App/Relay/RelaySyncSection.qml:14:5: no type "RelaySettings"']),
            ('an empty Module of a module with C++ types fails, and its types are reported where used',
             VANISHED, empty_module, empty_allow, 1, vanished,
             ['Ovik.Relay: its type information holds no type, yet App/Relay/RelayTypes.h declares QML types']),
            ('a qmldir without typeinfo of a module with C++ types fails, and its types are reported where used',
             VANISHED, no_typeinfo, empty_allow, 1, vanished,
             ['Ovik.Relay: its qmldir names no type information, yet App/Relay/RelayTypes.h declares QML types']),
            ('a QML file no module lists fails, one in a feature\'s subfolder too, and one named as a '
             'file of the shell module outside its folders; the listed ones do not',
             UNLISTED, build_qml, empty_allow, 1, set(),
             ['App/Relay/RelaySyncSettings.qml: no module lists it',
              'App/Relay/Parts/SyncRow.qml: no module lists it',
              'App/FocusRing.qml: no module lists it',
              'App/Stray/DesktopButton.qml: no module lists it'],
             ['App/Relay/DevicePresenceBar.qml: no module', 'App/Look/FocusRing.qml: no module']),
        ]
        failed = 0
        for name, root, imports, allow, status, findings, texts, *absent in cases:
            rc, got, output = run_check(qmllint, imports, qt_qml, root, allow)
            problems = []
            if rc != status:
                problems.append(f'exit status {rc}, expected {status}')
            # None: the findings are not counted, only the texts looked for.
            for f in sorted(findings - got) if findings is not None else ():
                problems.append(f'not reported: {f[0]}:{f[1]} "{f[2]}"')
            for f in sorted(got - findings) if findings is not None else ():
                problems.append(f'reported, but spelled right: {f[0]}:{f[1]} "{f[2]}"')
            for text in texts:
                if text not in output:
                    problems.append(f'output lacks "{text}"')
            for text in (absent[0] if absent else ()):
                if text in output:
                    problems.append(f'output holds "{text}"')
            print(f'{"FAIL" if problems else "ok  "} {name}')
            if problems:
                failed += 1
                for p in problems:
                    print(f'     {p}')
                print('     output:\n' + '\n'.join('       ' + l for l in output.splitlines()))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
