#!/usr/bin/env python3
"""Every QML file under App/ checked against the program's own types.

A QML file that names a property or method one of the program's own types
does not have breaks that control only when a user reaches the line (a call
throws, a read gives undefined). This check finds such a name first and
fails on it. The program's own types are the C++ types of the Ovik modules
("ovik::RelaySettings") and the QML names those modules export
("RelaySettings", "FocusRing", "Theme"), both read from the build (each
module's qmldir and qmltypes under BUILD_QML_DIR), plus the inline
components the files declare.

    qml-own-types.py QMLLINT BUILD_QML_DIR QT_QML_DIR SOURCE_ROOT [ALLOW_FILE]

Each file is read twice:

1. By Qt's qmllint against the built modules, from the build's copy of the
   file beside its module's qmldir (so that the module's QML singletons are
   known as singletons), or from App/ when the build holds no identical
   copy. A miss counts when qmllint names an own type: the C++ name
   ("ovik::…") for a type reached by its name (a C++ singleton), the QML
   name for one reached through an id or a typed property. A write to a
   property an own C++ type does not have counts too, and so does a binding
   on an object of an own type (`RelaySettings { repoo: … }`) to a property
   the type does not have.
   A type qmllint finds in no import ("X was not found", "Type X is used
   but it is not resolved", an unqualified singleton) counts when X is a
   name of the program's own: a type of its modules, or a class its
   headers define or a QML file under App/ (a class that lost QML_ELEMENT,
   a header left out of its module's sources). Nothing reached through
   such a type can be read, so the type is the finding.

2. By name, because qmllint leaves much of a file unread:
   - the bodies of arrow functions and function expressions
     (`onPicked: (value) => …`, `Qt.callLater(() => …)`,
     `list.forEach(function (x) { … })`);
   - a whole function or binding with `let` or `const` inside a block
     (a loop, an `if` block, a binding in braces);
   - the rest of a function or binding after the first thing it cannot type
     (a JavaScript array method, a `var` value, `parent`, a model row).
   The text of each file, comments and strings left out, is read for
   `id.member`, where the id is an object of an own type, the root of the
   file or of an inline component, or an object that declares members of
   its own; for `id.property.member` where that property is declared with
   an own type; and for `Singleton.member` and `Singleton.property.member`
   of an own singleton. A type's members are its C++ properties, methods,
   signals and enumeration values with its bases' (from the qmltypes files)
   and, for a QML type, what its file declares on its root object.

What neither reading sees: members of anything typed only as `var`,
QtObject, QObject or Item (a Loader's item, `parent`, `modelData`, a
model's roles); a root property reached without an id (`controller.x`) and
longer chains, where qmllint does not read the line; an id or singleton
inside a block where a JavaScript variable or parameter of the same name
hides it (left alone rather than guessed); expressions inside strings,
template strings included.

The build must import: a file whose Ovik import fails (an emptied or
missing import folder, a module without its type information) fails here,
as does an import folder without an Ovik module, and a file qmllint cannot
read to its end. So does a QML file under App/ that its module's qmldir
does not list (one in a subfolder, one added since the last build): the
program does not hold it, and a view that loads it by name leaves its
place empty at run time. The shell module Ovik lists the files of its
folders (App/CMakeLists.txt's app_folders) by their bare names: a file at
the top of App/ or in another folder is not one of them, whatever its name. A module whose sources under App/ declare C++ QML types
fails when its qmldir names no type information or that holds no type (an
empty Module).

ALLOW_FILE (default: qml-own-types.allow beside this script) lists where a
reading is wrong: `Type.member  reason`, one a line. An entry nothing needs
any longer fails the run, so the list stays as short as it is true.

qmllint runs once a file (several files in one run can hide one another's
findings), side by side, one per core. It is not given --ignore-settings:
in Qt 6.4 that option drops the -I import folders as well.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
from pathlib import Path


# ---------------------------------------------------------------- qmltypes

QMLTYPES_TOKEN = re.compile(
    r'\s+|//[^\n]*|/\*.*?\*/|("(?:[^"\\]|\\.)*")|([{}\[\]:;,])|([^\s{}\[\]:;,"]+)', re.S)


def qmltypes_objects(text):
    """The Component objects of a qmltypes file, as nested dicts (None when
    the file holds no readable Module)."""
    tokens = []
    for m in QMLTYPES_TOKEN.finditer(text):
        if m.group(1) is not None:
            tokens.append(('value', m.group(1)[1:-1]))
        elif m.group(2):
            tokens.append(('punct', m.group(2)))
        elif m.group(3):
            tokens.append(('value', m.group(3)))

    def parse(i):  # tokens[i] is '{'
        obj = {'children': [], 'fields': {}}
        i += 1
        while tokens[i] != ('punct', '}'):
            name = tokens[i][1]
            i += 1
            if tokens[i] == ('punct', '{'):
                child, i = parse(i)
                child['kind'] = name
                obj['children'].append(child)
            elif tokens[i] == ('punct', ':'):
                i += 1
                if tokens[i] == ('punct', '['):
                    values = []
                    i += 1
                    while tokens[i] != ('punct', ']'):
                        if tokens[i] != ('punct', ','):
                            values.append(tokens[i][1])
                        i += 1
                    i += 1
                    obj['fields'][name] = values
                else:
                    obj['fields'][name] = tokens[i][1]
                    i += 1
            if tokens[i] == ('punct', ';'):
                i += 1
        return obj, i + 1

    for i in range(len(tokens) - 1):
        if tokens[i] == ('value', 'Module') and tokens[i + 1] == ('punct', '{'):
            try:
                module, _ = parse(i + 1)
            except IndexError:  # cut off
                return None
            return [c for c in module['children'] if c['kind'] == 'Component']
    return None


class CppType:
    def __init__(self, obj, own):
        f = obj['fields']
        self.name = f.get('name', '')
        self.label = self.name
        self.own = own
        self.bases = [f[k] for k in ('prototype', 'extension') if k in f]
        self.singleton = f.get('isSingleton') == 'true'
        self.exports = sorted({e.split('/', 1)[1].split(' ')[0]
                               for e in f.get('exports', []) if '/' in e})
        self.declared = {}
        for child in obj['children']:
            name = child['fields'].get('name')
            if child['kind'] in ('Property', 'Method', 'Signal') and name:
                self.declared.setdefault(name, child['fields'].get('type')
                                         if child['kind'] == 'Property' else None)
            elif child['kind'] == 'Enum':
                for value in child['fields'].get('values', []):
                    self.declared.setdefault(value, None)


# ------------------------------------------------------------------- QML text

REGEX_BEFORE = set('(,=:[!&|?{};+-*%<>~^')


def blank(text):
    """The text with comments, strings and regular expression literals
    blanked out (newlines and offsets kept)."""
    out = list(text)
    n = len(text)
    i = 0
    last = ''      # the last significant character ('a' for a word)
    last_word = ''

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != '\n':
                out[k] = ' '

    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
            continue
        if c in '"\'`':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            wipe(i + 1, min(j, n))
            i = j + 1
            last = 'a'
            continue
        if c == '/' and (last in REGEX_BEFORE or last == ''
                         or last_word in ('return', 'typeof', 'case')):
            j = i + 1
            in_class = False
            while j < n and text[j] != '\n' and (in_class or text[j] != '/'):
                if text[j] == '\\':
                    j += 1
                elif text[j] == '[':
                    in_class = True
                elif text[j] == ']':
                    in_class = False
                j += 1
            wipe(i + 1, min(j, n))
            i = j + 1
            last = 'a'
            continue
        if c.isalnum() or c in '_$':
            j = i
            while j < n and (text[j].isalnum() or text[j] in '_$'):
                j += 1
            last, last_word = 'a', text[i:j]
            i = j
            continue
        if not c.isspace():
            last, last_word = c, ''
        i += 1
    return ''.join(out)


OBJECT_START = re.compile(
    r'(?<![\w$.])(?:component\s+([A-Z]\w*)\s*:\s*)?((?:[A-Za-z_]\w*\.)*[A-Z]\w*)\s*'
    r'(?:on\s+[\w.]+\s*)?\{')
PROPERTY_DECL = re.compile(
    r'(?<![\w$.])property\s+(?:alias\s+|([\w.]+)(?:\s*<\s*[\w.]+\s*>)?\s+)([A-Za-z_$][\w$]*)')
SIGNAL_DECL = re.compile(r'(?<![\w$.])signal\s+([A-Za-z_$][\w$]*)')
FUNCTION_DECL = re.compile(r'(?<![\w$.])function\s+([A-Za-z_$][\w$]*)\s*\(')
ID_DECL = re.compile(r'(?<![\w$.])id\s*:\s*([A-Za-z_$][\w$]*)')
# Where JavaScript names a variable or a parameter, which hides an id or a
# singleton of the same name inside its block.
VAR_DECL = re.compile(r'(?<![\w$.])(?:var|let|const)\s+([A-Za-z_$][\w$]*)')
CATCH_PARAM = re.compile(r'(?<![\w$.])catch\s*\(\s*([A-Za-z_$][\w$]*)\s*\)\s*\{')
FUNCTION_PARAMS = re.compile(r'(?<![\w$.])function\s*[\w$]*\s*\(([^()]*)\)\s*\{')
ARROW_PARAMS = re.compile(r'(?:\(([^()]*)\)|(?<![\w$.])([A-Za-z_$][\w$]*))\s*=>\s*(\{)?')
ACCESS = re.compile(
    r'(?<![\w$.])([A-Za-z_$][\w$]*)\s*\??\.\s*([A-Za-z_$][\w$]*)(?:\s*\??\.\s*([A-Za-z_$][\w$]*))?')
# Members every object has: QObject's and JavaScript's own.
EVERY_OBJECT = {'destroyed', 'deleteLater', 'toString', 'valueOf', 'hasOwnProperty',
                'isPrototypeOf', 'propertyIsEnumerable', 'toLocaleString', 'constructor'}


class QmlObject:
    """An object declared in a QML text: its type, id and the members it
    declares itself."""

    def __init__(self, brace, close, type_name, component, depth):
        self.brace, self.close = brace, close
        self.type_name = type_name.split('.')[-1]
        self.component = component
        self.depth = depth
        self.id = None
        self.declared = {}


def braces(text):
    """Matching brace offsets and the depth at each opening brace."""
    pairs, depths, stack = {}, {}, []
    for i, c in enumerate(text):
        if c == '{':
            depths[i] = len(stack)
            stack.append(i)
        elif c == '}' and stack:
            pairs[stack.pop()] = i
    return pairs, depths


def top_level(text, brace, close, pairs):
    """The text directly inside one brace pair, nested braces blanked."""
    parts = []
    i = brace + 1
    while i < close:
        if text[i] == '{' and i in pairs:
            parts.append(' ' * (pairs[i] - i + 1))
            i = pairs[i] + 1
        else:
            parts.append(text[i])
            i += 1
    return ''.join(parts)


class QmlText:
    """One QML file as read by name: its objects, its inline components and
    where JavaScript hides a name."""

    def __init__(self, raw, name=''):
        self.name = name
        self.raw = raw
        self.text = blank(raw)
        text = self.text
        pairs, depths = braces(text)
        self.objects = []
        for m in OBJECT_START.finditer(text):
            brace = m.end() - 1
            if brace not in pairs:
                continue
            obj = QmlObject(brace, pairs[brace], m.group(2), m.group(1), depths[brace])
            inner = top_level(text, brace, pairs[brace], pairs)
            ident = ID_DECL.search(inner)
            obj.id = ident.group(1) if ident else None
            for d in PROPERTY_DECL.finditer(inner):
                obj.declared.setdefault(d.group(2), (d.group(1) or '').split('.')[-1] or None)
                obj.declared.setdefault(d.group(2) + 'Changed', None)
            for regex in (SIGNAL_DECL, FUNCTION_DECL):
                for d in regex.finditer(inner):
                    obj.declared.setdefault(d.group(1), None)
            self.objects.append(obj)
        self.root = next((o for o in self.objects if o.depth == 0), None)
        self.inline = {o.component: o for o in self.objects if o.component}
        self.inline_types = {}
        self.shadows = {}  # name -> [(start, end)] where JavaScript hides it

        def enclosing(offset):
            inner = (0, len(text))
            for a, b in pairs.items():
                if a < offset < b and a > inner[0]:
                    inner = (a, b)
            return inner

        def hide(names, region):
            for name in names.split(','):
                name = name.split('=')[0].strip().lstrip('.')
                if re.fullmatch(r'[A-Za-z_$][\w$]*', name):
                    self.shadows.setdefault(name, []).append(region)

        for m in VAR_DECL.finditer(text):
            hide(m.group(1), enclosing(m.start()))
        for regex in (CATCH_PARAM, FUNCTION_PARAMS):
            for m in regex.finditer(text):
                hide(m.group(1), (m.end() - 1, pairs.get(m.end() - 1, len(text))))
        for m in ARROW_PARAMS.finditer(text):
            region = ((m.end() - 1, pairs.get(m.end() - 1, len(text))) if m.group(3)
                      else enclosing(m.start()))
            hide(m.group(1) if m.group(1) is not None else m.group(2), region)

    def hidden(self, name, offset):
        return any(a <= offset <= b for a, b in self.shadows.get(name, ()))

    def line_col(self, offset):
        line = self.text.count('\n', 0, offset) + 1
        return line, offset - (self.text.rfind('\n', 0, offset) + 1) + 1

    def offset(self, line, column):
        """The offset of a line and column as qmllint counts them (from 1,
        the column in UTF-16 units), or None past the text."""
        start = 0
        for _ in range(max(line, 1) - 1):
            start = self.text.find('\n', start) + 1
            if start == 0:
                return None
        units = max((column or 1) - 1, 0)
        at = start
        while units > 0 and at < len(self.text) and self.text[at] != '\n':
            units -= 2 if ord(self.raw[at]) > 0xFFFF else 1
            at += 1
        return at

    def word_at(self, offset):
        m = re.compile(r'[A-Za-z_$][\w$]*').match(self.text, offset) if offset is not None else None
        return m.group(0) if m else None

    def object_at(self, offset):
        """The innermost object whose braces hold an offset."""
        inner = None
        for obj in self.objects:
            if obj.brace < offset < obj.close and (inner is None or obj.brace > inner.brace):
                inner = obj
        return inner


# ------------------------------------------------------------------ the types

class QmlType:
    """A type declared by a QML object: the file's own type, an inline
    component, or an exported QML file of an Ovik module."""

    def __init__(self, label, obj=None, text=None, own=True, path=None):
        self.label, self.obj, self.text, self.own, self.path = label, obj, text, own, path


class Types:
    """Qt's types and the program's own, read from the qmltypes files and the
    Ovik modules' qmldir files."""

    def __init__(self, build_qml, qt_qml):
        self.by_cpp = {}      # C++ name -> CppType
        self.by_qml = {}      # QML name -> [CppType | QmlType]
        self.own_names = set()
        self.singletons = {}  # QML name -> [types]
        self.modules = {}     # module URI -> qmldir path
        self.module_files = {}  # module URI -> the QML files its qmldir lists (as written there)
        self.module_typeinfo = {}  # module URI -> the type information files it names
        self.module_types = {}  # module URI -> how many C++ types they hold (None: unreadable)
        self.module_faults = []
        self._members = {}
        self._texts = {}
        qt_names = set()
        for path in sorted(Path(qt_qml).rglob('*.qmltypes')):
            for obj in qmltypes_objects(path.read_text(errors='replace')) or []:
                t = CppType(obj, own=False)
                self.by_cpp.setdefault(t.name, t)
                for name in t.exports:
                    self.by_qml.setdefault(name, []).append(t)
                    qt_names.add(name)
        self.qt_names = qt_names
        ovik = Path(build_qml) / 'Ovik'
        qmldirs = sorted(ovik.rglob('qmldir')) if ovik.is_dir() else []
        for qmldir in qmldirs:
            self._read_module(qmldir)

    def _read_module(self, qmldir):
        uri, typeinfo, entries = None, [], []
        for line in qmldir.read_text(errors='replace').splitlines():
            words = line.split()
            if len(words) >= 2 and words[0] == 'module':
                uri = words[1]
            elif len(words) >= 2 and words[0] == 'typeinfo':
                typeinfo.append(qmldir.parent / words[1])
            elif len(words) >= 3 and words[-1].endswith('.qml'):
                singleton = words[0] == 'singleton'
                entries.append((words[1] if words[0] in ('singleton', 'internal') else words[0],
                                singleton, qmldir.parent / words[-1]))
        if not uri or not uri.startswith('Ovik'):
            return
        self.modules[uri] = qmldir
        self.module_files[uri] = {path.relative_to(qmldir.parent).as_posix() for _, _, path in entries}
        self.module_typeinfo[uri] = typeinfo
        self.module_types[uri] = 0
        for path in typeinfo:
            if not path.is_file():
                self.module_faults.append(f'{uri}: its type information {path} does not exist')
                self.module_types[uri] = None
                continue
            objects = qmltypes_objects(path.read_text(errors='replace'))
            if objects is None:
                self.module_faults.append(f'{uri}: its type information {path} cannot be read')
                self.module_types[uri] = None
                continue
            if self.module_types[uri] is not None:
                self.module_types[uri] += len(objects)
            for obj in objects:
                t = CppType(obj, own=True)
                self.by_cpp[t.name] = t
                for name in t.exports:
                    t.label = name
                    self.by_qml.setdefault(name, []).append(t)
                    self.own_names.add(name)
                    if t.singleton:
                        self.singletons.setdefault(name, []).append(t)
        for name, singleton, path in entries:
            t = QmlType(name, path=path)
            self.by_qml.setdefault(name, []).append(t)
            self.own_names.add(name)
            if singleton:
                self.singletons.setdefault(name, []).append(t)

    def _load(self, t):
        if t.obj is None and t.path:
            try:
                text = self._texts.get(t.path) or QmlText(t.path.read_text(errors='replace'),
                                                          t.path.stem)
            except OSError:
                return False
            self._texts[t.path] = text
            t.text, t.obj = text, text.root
        return t.obj is not None

    def resolve(self, name, text=None):
        """The types a QML type name may stand for, seen from a file."""
        if text is not None and name in text.inline:
            if name not in text.inline_types:
                text.inline_types[name] = QmlType(name, text.inline[name], text)
            return [text.inline_types[name]]
        return self.by_qml.get(name, [])

    def members(self, t, seen=()):
        """A type's members (name -> declared type name or None), or None
        when a base of the type is not known."""
        key = id(t)
        if key in self._members:
            return self._members[key][1]
        if key in seen:
            return None
        seen = seen + (key,)
        result = {}
        if isinstance(t, CppType):
            result.update(t.declared)
            for base in t.bases:
                base_type = self.by_cpp.get(base)
                base_members = self.members(base_type, seen) if base_type else None
                if base_members is None:
                    result = None
                    break
                for k, v in base_members.items():
                    result.setdefault(k, v)
        else:
            if not self._load(t):
                result = None
            else:
                result = self.object_members(t.obj, t.text, seen)
        self._members[key] = (t, result)  # t kept, so its id stays its own
        return result

    def object_members(self, obj, text, seen=()):
        """The members of one declared object: its type's and its own."""
        candidates = [c for c in self.resolve(obj.type_name, text)
                      if not (isinstance(c, QmlType) and c.obj is obj)]
        if not candidates:
            return None
        result = {}
        for c in candidates:
            m = self.members(c, seen)
            if m is None:
                return None
            for k, v in m.items():
                result.setdefault(k, v)
        result.update(obj.declared)
        return result

    def own(self, name, text=None):
        return any(t.own for t in self.resolve(name, text))

    def type_of(self, type_name, text):
        """The own types a declared property type names ([] if none)."""
        if not type_name:
            return []
        if type_name in self.by_cpp and self.by_cpp[type_name].own:
            return [self.by_cpp[type_name]]
        return [t for t in self.resolve(type_name, text) if t.own]


# ------------------------------------------------------------- name reading

class Target:
    """What a name in a file stands for: how to call it in a finding, the
    allow-list name of its type, and its members."""

    def __init__(self, described, key, members):
        self.described, self.key, self.members = described, key, members


def merged(targets):
    """One target for a name that stands for several objects (the same id
    in two delegates), or None when any of them has unknown members."""
    if not targets or any(t is None or t.members is None for t in targets):
        return None
    if len(targets) == 1:
        return targets[0]
    members = {}
    for t in targets:
        for k, v in t.members.items():
            members.setdefault(k, v)
    return Target('/'.join(sorted({t.described for t in targets})),
                  '/'.join(sorted({t.key for t in targets})), members)


def labels(found):
    return '/'.join(sorted({t.label for t in found}))


def read_by_name(types, text):
    """Every `id.member`, `id.property.member`, `Singleton.member` and
    `Singleton.property.member` of one file whose type is known and own:
    (offset, described, allow-list type, member) for each member missing."""
    ids = {}
    for obj in text.objects:
        if not obj.id:
            continue
        if obj is text.root or obj.component:
            name = obj.component or text.name
            target = Target(name, name, types.object_members(obj, text))
        elif types.own(obj.type_name, text):
            name = labels(types.resolve(obj.type_name, text))
            target = Target(name, name, types.object_members(obj, text))
        elif obj.declared:
            target = Target(f'{obj.id} (a {obj.type_name} with members of its own)', obj.id,
                            types.object_members(obj, text))
        else:
            target = None
        ids.setdefault(obj.id, []).append(target)
    singletons = {}
    for name, found in types.singletons.items():
        singletons[name] = merged([Target(t.label, t.label, types.members(t)) for t in found])

    findings = []
    for m in ACCESS.finditer(text.text):
        name, first, second = m.group(1), m.group(2), m.group(3)
        if text.hidden(name, m.start()):
            continue
        if name in ids:
            target = merged(ids[name])
        elif name not in text.inline:
            target = singletons.get(name)
        else:
            target = None
        if target is None or first[0].isupper() or first in EVERY_OBJECT:
            continue
        if first not in target.members:
            findings.append((m.start(2), target.described, target.key, first))
            continue
        if not second or second[0].isupper() or second in EVERY_OBJECT:
            continue
        inner = merged([Target(t.label, t.label, types.members(t))
                        for t in types.type_of(target.members[first], text)])
        if inner is not None and second not in inner.members:
            findings.append((m.start(3), f'{target.described}.{first} ({inner.described})',
                             inner.key, second))
    return findings


# ------------------------------------------------------------------- qmllint

NOT_FOUND = re.compile(r'^Property "([^"]+)" not found on type "([^"]+)"$')
# A type qmllint finds in no import: for an own type, one its module's type
# information no longer names (a class without QML_ELEMENT, a header left
# out of the module's sources, an empty Module, a qmldir without typeinfo).
UNRESOLVED = re.compile(
    r'^(?:([\w.]+) was not found\. Did you add all import paths\?|Type ([\w.]+) is used but it is not resolved)$')
UNBOUND = re.compile(r'^Binding assigned to "([^"]+)", but no property "\1" exists')
# A name qmllint cannot place: a C++ singleton gone from its module is one.
UNQUALIFIED = re.compile(r'^Unqualified access')
NOT_WRITABLE = re.compile(
    r'^Could not compile .*?: Type (ovik::[\w:]+) of .* does not have a property (\w+) for writing')
IMPORT_FAULT = re.compile(
    r'(?:Warnings occurred while importing module|Failed to import) "?(Ovik(?:\.\w+)*)\b')


# The macros that make a C++ class a QML type of its module.
CPP_QML_TYPE = re.compile(r'\bQML_(?:ELEMENT|NAMED_ELEMENT|ANONYMOUS|INTERFACE|VALUE_TYPE)\b')
CPP_CLASS = re.compile(r'(?<![\w$])(?:class|struct)\s+(?:[A-Z_]+\s+)?([A-Z]\w*)\s*(?:final\s*)?[:{]')
CPP_NAMED = re.compile(r'\bQML_NAMED_ELEMENT\s*\(\s*(\w+)\s*\)')


def source_type_names(root):
    """The names a type of the program may have, read from its sources: the
    classes its headers define, the names QML_NAMED_ELEMENT gives and its QML
    files. A type qmllint cannot find is the program's own when its name is
    one of these (and no Qt module exports it): Debian's Qt leaves some of
    QtQml's types (Timer, Connections) without type information, so
    qmllint misses those too."""
    names = {p.stem for p in (root / 'App').rglob('*.qml')}
    for header in (root / 'App').rglob('*.h'):
        text = blank(header.read_text(errors='replace'))
        names.update(m.group(1) for m in CPP_CLASS.finditer(text))
        names.update(m.group(1) for m in CPP_NAMED.finditer(text))
    return names


def cpp_type_headers(root, modules):
    """For each Ovik module whose C++ sources are under App/ ("Ovik.Relay"
    in App/Relay, "Ovik" in App/ and its folders that are no module of their
    own), the headers there that declare QML types."""
    app = root / 'App'
    folders = {}
    for uri in modules:
        if uri == 'Ovik':
            folders[uri] = [app] + sorted(d for d in app.iterdir() if d.is_dir()
                                          and f'Ovik.{d.name}' not in modules) if app.is_dir() else []
        elif uri.count('.') == 1 and (app / uri.split('.')[1]).is_dir():
            folders[uri] = [app / uri.split('.')[1]]
    found = {}
    for uri, dirs in folders.items():
        for folder in dirs:
            for header in sorted(folder.glob('*.h')):
                if CPP_QML_TYPE.search(blank(header.read_text(errors='replace'))):
                    found.setdefault(uri, []).append(header.relative_to(root))
    return found


SHELL_FOLDERS = re.compile(r'^\s*set\(\s*app_folders\b([^)]*)\)', re.M)


def shell_folders(root):
    """The folders of App/ whose QML files the shell module Ovik builds, as
    App/CMakeLists.txt names them (`set(app_folders Life Shared Look Views)`);
    none when it names none."""
    cmake = root / 'App' / 'CMakeLists.txt'
    m = SHELL_FOLDERS.search(cmake.read_text(errors='replace')) if cmake.is_file() else None
    return set(m.group(1).split()) if m else set()


def listing_module(modules, shell, f):
    """The module that must list a QML file under App/ (a path from the
    source root) and the names its qmldir may list the file by: App/Relay/…
    belongs to Ovik.Relay (as written below App/Relay), the rest to the
    shell module Ovik, which serves the files directly in its folders
    (`shell`: App/Look/…) at its top by their bare names. A file anywhere
    else (in a folder that is neither a feature's module nor one of the
    shell's) goes by its path below App/, which no qmldir lists: a bare
    name the shell serves from one of its folders is another file's."""
    parts = f.parts[1:]
    if len(parts) > 1 and f'Ovik.{parts[0]}' in modules:
        return f'Ovik.{parts[0]}', {'/'.join(parts[1:])}
    names = {'/'.join(parts)}
    if len(parts) == 2 and parts[0] in shell:
        names.add(parts[-1])
    return 'Ovik', names


def lint(qmllint, build_qml, qt_qml, path):
    run = subprocess.run([qmllint, '--compiler', 'warning', '--json', '-',
                          '-I', build_qml, '-I', qt_qml, str(path)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        warnings = [w for f in json.loads(run.stdout)['files'] for w in f['warnings']]
    except (ValueError, KeyError, TypeError):
        warnings = None
    return run.returncode, warnings, run.stderr


def build_copy(types, source):
    """The build's copy of a source file beside its module's qmldir, if the
    build holds one identical to it."""
    data = source.read_bytes()
    found = []
    for qmldir in types.modules.values():
        copy = qmldir.parent / source.name
        if copy.is_file() and copy.read_bytes() == data:
            found.append(copy)
    if not found:
        return None
    folder = source.parent.name
    found.sort(key=lambda p: p.parent.name != folder)
    return found[0]


def main(argv):
    if len(argv) not in (5, 6):
        print(__doc__.split('\n\n')[2], file=sys.stderr)
        return 2
    qmllint, build_qml, qt_qml, root = argv[1:5]
    allow_file = Path(argv[5]) if len(argv) == 6 else Path(__file__).with_name('qml-own-types.allow')
    if not os.access(qmllint, os.X_OK):
        print(f"qmllint not found at '{qmllint}' (Debian package qt6-declarative-dev-tools)",
              file=sys.stderr)
        return 1
    for folder in (build_qml, qt_qml):
        if not Path(folder).is_dir():
            print(f'no QML import folder at {folder}', file=sys.stderr)
            return 1
    # qmllint names the import folders in its messages as full paths.
    build_qml, qt_qml = str(Path(build_qml).resolve()), str(Path(qt_qml).resolve())
    root = Path(root)
    files = sorted(p.relative_to(root) for p in (root / 'App').rglob('*.qml'))
    if not files:
        print(f'no QML files under {root / "App"}', file=sys.stderr)
        return 1

    allow = {}
    for number, line in enumerate(allow_file.read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        entry, _, reason = line.partition(' ')
        if '.' not in entry or not reason.strip():
            print(f'{allow_file}:{number}: an entry is "Type.member  reason"', file=sys.stderr)
            return 1
        allow[entry] = 0

    types = Types(build_qml, qt_qml)
    faults = []
    if not types.modules:
        faults.append(f'no Ovik module under {build_qml}: build first')
    faults.extend(types.module_faults)
    for uri, headers in sorted(cpp_type_headers(root, types.modules).items()):
        if types.module_types.get(uri) != 0:
            continue
        what = ('its qmldir names no type information' if not types.module_typeinfo[uri]
                else 'its type information holds no type')
        faults.append(f'{uri}: {what}, yet {headers[0]} declares QML types in C++ '
                      f'({types.modules[uri]}): build again, or check the module\'s sources')
    # A file no module lists is not in the program: a view that loads it by
    # name finds nothing and leaves its place empty, without an error.
    if types.modules:
        shell = shell_folders(root)
        for f in files:
            uri, names = listing_module(types.modules, shell, f)
            if len(f.parts) == 2:
                # The shell builds no QML file at the top of App/: one it
                # lists by this name is from one of its folders.
                faults.append(f'{f}: no module lists it: the shell module Ovik builds the .qml files of its '
                              f'folders ({", ".join(sorted(shell)) or "none named in App/CMakeLists.txt"}), '
                              f'none at the top of App/; move it into one')
            elif not names & types.module_files.get(uri, set()):
                faults.append(f'{f}: no module lists it ({uri}\'s qmldir, {types.modules.get(uri, "absent")}, '
                              f'names no {min(names)}), so the program has no such view: its module '
                              f'builds the .qml files directly in its folder; build again, or move it there')
    texts = {}
    for f in files:
        text = QmlText((root / f).read_text(errors='replace'), f.stem)
        texts[f] = text
        for name in text.inline:
            if name not in types.qt_names:
                types.own_names.add(name)
    own_names = types.own_names - types.qt_names
    type_names = (source_type_names(root) | types.own_names) - types.qt_names

    copies = {f: build_copy(types, root / f) for f in files}

    def lint_file(f):
        return lint(qmllint, build_qml, qt_qml, copies[f] or (root / f))

    jobs = len(os.sched_getaffinity(0)) if hasattr(os, 'sched_getaffinity') else os.cpu_count()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs or 1) as pool:
        running = {f: pool.submit(lint_file, f) for f in files}
        # Read by name while qmllint runs.
        by_name = {f: read_by_name(types, texts[f]) for f in files}
        results = {f: running[f].result() for f in files}

    findings = []   # (file, line, column, text, the allow-list names it goes by)
    broken_imports = {}
    for f in files:
        rc, warnings, stderr = results[f]
        if rc not in (0, 255) or warnings is None:
            faults.append(f'{f}: qmllint ended with {rc} and did not report:\n{stderr}')
            continue
        seen = set()
        unimported = False
        file_findings = []
        for w in warnings:
            message = w.get('message', '')
            if w.get('type') == 'critical':
                faults.append(f'{f}:{w.get("line")}:{w.get("column")}: qmllint could not read the file: {message}')
                continue
            imported = IMPORT_FAULT.search(message)
            if imported or (message.startswith('QML types file does not exist')
                            and build_qml in message):
                broken_imports.setdefault(imported.group(1) if imported else message, set()).add(str(f))
                unimported = True
                continue
            line, column = w.get('line') or 0, w.get('column') or 0
            m = UNRESOLVED.match(message)
            unqualified = UNQUALIFIED.match(message)
            if m or unqualified:
                # Qt's types qmllint does not find (Timer, Connections …,
                # see source_type_names) and value types (point) are no finding.
                name = ((m.group(1) or m.group(2)).split('.')[-1] if m
                        else texts[f].word_at(texts[f].offset(line, column)))
                if (not name or (name not in type_names and name not in texts[f].inline)
                        or (line, name) in seen):
                    continue
                seen.add((line, name))
                file_findings.append((f, line, column, f'no type "{name}" in the modules this file '
                                      f'imports: its module\'s type information does not name it',
                                      set()))
                continue
            m = UNBOUND.match(message)
            if m:
                member = m.group(1)
                offset = texts[f].offset(line, column)
                obj = texts[f].object_at(offset) if offset is not None else None
                if obj is None or not types.own(obj.type_name, texts[f]) or (line, member) in seen:
                    continue
                seen.add((line, member))
                label = (obj.type_name if obj.type_name in texts[f].inline
                         else labels(types.resolve(obj.type_name, texts[f])))
                file_findings.append((f, line, column, f'no property "{member}" to bind on type "{label}"',
                                      {f'{label}.{member}'}))
                continue
            m = NOT_FOUND.match(message)
            if m and (m.group(2).startswith('ovik::') or m.group(2) in own_names):
                member, label = m.group(1), m.group(2)
            else:
                m = NOT_WRITABLE.match(message)
                if not m:
                    continue
                label, member = m.group(1), m.group(2)
                message = f'no property "{member}" to write on type "{label}"'
            key = (line, member)
            if key in seen:
                continue
            seen.add(key)
            file_findings.append((f, line, column, message,
                                  {f'{label}.{member}', f'{label.split("::")[-1]}.{member}'}))
        for offset, described, key, member in by_name[f]:
            line, column = texts[f].line_col(offset)
            if (line, member) in seen:
                continue
            seen.add((line, member))
            file_findings.append((f, line, column,
                                  f'"{member}" is not a member of {described} (read by name)',
                                  {f'{key}.{member}'}))
        # A file whose Ovik import failed misses every member of it: the
        # import is the finding.
        if not unimported:
            findings.extend(file_findings)

    for what, where in sorted(broken_imports.items()):
        faults.append(f'{what} does not import ({len(where)} files, first {min(where)}): '
                      f'build first, or check {build_qml}')
    missing = 0
    for f, line, column, message, names in sorted(findings, key=lambda x: (x[0], x[1], x[2])):
        key = next((k for k in sorted(names) if k in allow), None)
        if key:
            allow[key] += 1
            continue
        missing += 1
        faults.append(f'{f}:{line}:{column}: {message}')
    if types.modules:
        for entry, used in allow.items():
            if not used:
                faults.append(f'{allow_file}: nothing needs "{entry}" any longer; remove it')

    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(files)} QML files read against {len(types.modules)} Ovik modules; "
          f"members missing on the program's own types: {missing}")
    uncopied = [f for f in files if copies[f] is None]
    if types.modules and uncopied:
        print(f'{len(uncopied)} of them read where they are, the build holding no identical copy '
              f'(first {uncopied[0]}): singletons of their own module are unknown to qmllint there')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
