#!/usr/bin/env python3
"""No control of the program takes the keyboard from a press of the pointer.

A control that a click gives the keyboard keeps it unseen (its ring shows
only for focus from the keyboard), so a blank or a Return typed into the
window later presses it again: a mail sent, a paid request made, a menu
opened over the next click. The program's style takes the click focus from
every stock control as it is pressed (App/Look/OvikStyle.cpp); what a view
declares or does itself is read here, in every QML file under App/:

1. `focusPolicy:` given a policy that takes a click (Qt.ClickFocus,
   Qt.StrongFocus, Qt.WheelFocus) on anything but a text input: a policy
   that says a click gives the keyboard, which the style then overrides.
   Tab reaches a control with Qt.TabFocus.
2. A pointer handler (onClicked, onPressed, onReleased, onTapped,
   onDoubleClicked, onPressAndHold, onSingleTapped, onDoubleTapped,
   onLongPressed) that gives the keyboard to anything but a text input:
   a call of forceActiveFocus() or an assignment `focus = true`, in the
   handler itself or in a function of the same file that it calls. A
   handler written as a function of a Connections object
   (`function onClicked() { … }`) counts the same. The keyboard passed on
   from a control that holds it (the statement tests that it has
   `activeFocus` first: `if (x.activeFocus)`, not `if (!x.activeFocus)`)
   is not taken from a press.
3. A list or view (any object but a text input) with a key handler that
   deletes (Keys.onDeletePressed, or a Keys.onPressed that reads Delete or
   Backspace) which takes the keyboard by itself: `focus: true` on it, or
   forceActiveFocus() / `focus = true` given to it or to something inside
   it (whose keys reach it) by a handler that no press or key of the user
   runs (Component.onCompleted, a property change, a popup opening, a
   Connections function), directly or through the file's functions. A
   Delete typed while the user's mind is elsewhere in the window deletes
   there.

A text input is an object of a type that takes typing (TextField, TextArea,
TextInput, TextEdit, SpinBox, ComboBox) or of a file under App/ whose root
is one. `forceActiveFocus()` with no object before it is the handler's own
object, or its parent for a MouseArea or a pointer handler.

    qml-press-focus.py SOURCE_ROOT [ALLOW_FILE]

Prints each finding as `App/<file>.qml:<line>: <what>` and fails when there
is one. ALLOW_FILE (default: qml-press-focus.allow beside this script) lists
where the reading is wrong, `App/<file>.qml  <object>  reason` a line, for a
text input this reading cannot type (one found by name), or a view being
mended; an entry nothing needs any longer fails the run.
"""
import re
import sys
from pathlib import Path

TEXT_TYPES = {'TextField', 'TextArea', 'TextInput', 'TextEdit', 'SpinBox', 'ComboBox'}
POINTER_OWNERS = {'MouseArea', 'TapHandler', 'PointHandler', 'DragHandler'}
HANDLERS = ('onClicked', 'onPressed', 'onReleased', 'onTapped', 'onDoubleClicked', 'onPressAndHold',
            'onSingleTapped', 'onDoubleTapped', 'onLongPressed')
CLICK_POLICIES = re.compile(r'Qt\.(ClickFocus|StrongFocus|WheelFocus)\b')
# Keys.onPressed and Keys.onReleased are keys, not the pointer.
HANDLER = re.compile(r'(?<!Keys\.)\b(' + '|'.join(HANDLERS) + r')\s*:')
FOCUS_CALL = re.compile(r'((?:[A-Za-z_]\w*\.)*)forceActiveFocus\s*\(')
FOCUS_SET = re.compile(r'((?:[A-Za-z_]\w*\.)*)focus\s*=\s*true\b')
FUNCTION = re.compile(r'\bfunction\s+([A-Za-z_]\w*)\s*\(')
# `if (activeFocus) x.forceActiveFocus()`: the keyboard passed on by its
# holder. Only a test that the holder has it: `if (!x.activeFocus)` (or one
# comparing with false) gives the keyboard to a control that did not hold it.
GUARD = re.compile(r'\bif\s*\(([^()]*\bactiveFocus\b[^()]*)\)\s*$')
NEGATED = re.compile(r'!|\bfalse\b')
# A key handler that deletes or erases: Keys.onDeletePressed, or one that
# reads Delete or Backspace from the event.
DESTRUCTIVE_HANDLER = re.compile(r'\bKeys\.on(DeletePressed|Pressed|Released|ShortcutOverride)\s*:')
DESTRUCTIVE_KEY = re.compile(r'\bQt\.Key_(Delete|Backspace)\b|\bStandardKey\.(Delete|Backspace)\b')
# Any handler of the file: `onCompleted:`, `Component.onCompleted:`,
# `Keys.onUpPressed:`, `StackView.onActivated:`.
ANY_HANDLER = re.compile(r'(?<![\w.])((?:[A-Z]\w*\.)?on[A-Z]\w*)\s*:')
OBJECT = re.compile(r'\b([A-Z][\w]*(?:\.[A-Z]\w*)*)\s*$')


def blank_out(text):
    """The text with comments and string contents replaced by blanks (line
    breaks kept, so that offsets and line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'`':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + re.sub(r'[^\n]', ' ', text[i + 1:j]) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


class Obj:
    def __init__(self, kind, start, parent):
        self.kind = kind          # the type's name, or None for a block of code
        self.start = start
        self.parent = parent
        self.end = None
        self.id = None


def objects_of(text):
    """Every brace pair of `text` (already blanked), as QML objects (a type
    name before the brace) or blocks of code."""
    found = []
    stack = []
    for i, c in enumerate(text):
        if c == '{':
            before = text[max(0, i - 120):i]
            m = OBJECT.search(before)
            in_code = stack and stack[-1].kind is None
            kind = m.group(1).split('.')[-1] if m and not in_code else None
            obj = Obj(kind, i, stack[-1] if stack else None)
            stack.append(obj)
            found.append(obj)
        elif c == '}' and stack:
            stack.pop().end = i
    for obj in found:
        if obj.kind is None or obj.end is None:
            continue
        body = text[obj.start + 1:obj.end]
        # Its own id: at depth 0 of its body.
        depth = 0
        for m in re.finditer(r'[{}]|\bid\s*:\s*([A-Za-z_]\w*)', body):
            tok = m.group(0)
            if tok == '{':
                depth += 1
            elif tok == '}':
                depth -= 1
            elif depth == 0:
                obj.id = m.group(1)
                break
    return found


def innermost(objs, at, objects_only=True):
    best = None
    for obj in objs:
        if obj.start < at and (obj.end is None or at < obj.end) and (not objects_only or obj.kind):
            if best is None or obj.start > best.start:
                best = obj
    return best


def statement_end(text, at):
    """Where the handler's or binding's value that starts at `at` ends."""
    i, n = at, len(text)
    while i < n and text[i] in ' \t':
        i += 1
    depth = 0
    j = i
    while j < n:
        c = text[j]
        if c in '({[':
            depth += 1
        elif c in ')}]':
            if depth == 0:
                return j
            depth -= 1
            if depth == 0 and c == '}' and text[i:j + 1].lstrip().startswith(('{', '(', 'function')):
                rest = text[j + 1:j + 80]
                if not re.match(r'\s*(else\b|\.|\)|,)', rest):
                    return j + 1
        elif c == '\n' and depth == 0:
            return j
        j += 1
    return n


def root_types(root):
    """File name → the type of its root object, for every QML file under App/."""
    types = {}
    for path in (root / 'App').rglob('*.qml'):
        text = blank_out(path.read_text(encoding='utf-8'))
        m = re.search(r'\b([A-Z]\w*(?:\.[A-Z]\w*)*)\s*\{', text)
        if m:
            types[path.stem] = m.group(1).split('.')[-1]
    return types


def takes_typing(kind, roots, seen=None):
    seen = seen or set()
    while kind and kind not in TEXT_TYPES and kind in roots and kind not in seen:
        seen.add(kind)
        kind = roots[kind]
    return kind in TEXT_TYPES


def check_file(path, root, roots):
    raw = path.read_text(encoding='utf-8')
    text = blank_out(raw)
    objs = objects_of(text)
    ids = {obj.id: obj.kind for obj in objs if obj.id and obj.kind}
    rel = path.relative_to(root)
    findings = []

    def line_of(at):
        return text.count('\n', 0, at) + 1

    def owner_type(at):
        obj = innermost(objs, at)
        if obj and obj.kind in POINTER_OWNERS:
            obj = obj.parent
            while obj and not obj.kind:
                obj = obj.parent
        return obj.kind if obj else None

    def target_type(chain, at):
        chain = chain.rstrip('.')
        if not chain:
            return owner_type(at)
        first = chain.split('.')[0]
        if '.' in chain:
            return None  # a member of something else: nothing known
        return ids.get(first, '?' + first)

    def passed_on(start, at):
        """Whether the call at `at` only passes on the keyboard its holder
        has: under `if (…activeFocus…)` that tests that it holds it."""
        guard = GUARD.search(text[max(start, at - 200):at])
        return bool(guard) and not NEGATED.search(guard.group(1))

    def gives_keyboard(start, end, seen_functions, where):
        """Findings for code text[start:end] that gives the keyboard away."""
        out = []
        body = text[start:end]
        for regex in (FOCUS_CALL, FOCUS_SET):
            for m in regex.finditer(body):
                at = start + m.start()
                if passed_on(start, at):
                    continue
                kind = target_type(m.group(1), at)
                if kind and not kind.startswith('?') and takes_typing(kind, roots):
                    continue
                who = m.group(1).rstrip('.') or 'its own object'
                out.append((line_of(where), who, f'a press gives the keyboard to {who}'
                            + (f' ({kind})' if kind and not kind.startswith('?') else '')))
        for m in re.finditer(r'(?:\b[A-Za-z_]\w*\.)?\b([A-Za-z_]\w*)\s*\(', body):
            name = m.group(1)
            # Only the file's own functions are followed.
            if name in seen_functions or name not in functions:
                continue
            f_start, f_end = functions[name]
            found = gives_keyboard(f_start, f_end, seen_functions | {name}, where)
            out.extend((line, who, what + f' through {name}()') for line, who, what in found)
        return out

    def function_body(after):
        brace = text.find('{', after)
        if brace < 0:
            return None
        depth, j = 0, brace
        while j < len(text):
            depth += {'{': 1, '}': -1}.get(text[j], 0)
            if depth == 0:
                break
            j += 1
        return brace, j

    functions = {}
    for m in FUNCTION.finditer(text):
        body = function_body(m.end())
        if body:
            functions.setdefault(m.group(1), body)

    def focus_targets(start, end, seen_functions):
        """The objects that code text[start:end] gives the keyboard to, not
        as passed on by its holder, through the file's own functions too:
        (object, what gives it) pairs; the object is None when unknown."""
        out = []
        body = text[start:end]
        for regex in (FOCUS_CALL, FOCUS_SET):
            for m in regex.finditer(body):
                at = start + m.start()
                if passed_on(start, at):
                    continue
                chain = m.group(1).rstrip('.')
                if not chain:
                    obj = innermost(objs, at)
                    if obj and obj.kind in POINTER_OWNERS:
                        obj = obj.parent
                elif '.' in chain:
                    obj = None
                else:
                    obj = next((o for o in objs if o.id == chain), None)
                out.append((obj, (m.group(1) or '') + ('forceActiveFocus()' if regex is FOCUS_CALL
                                                       else 'focus = true')))
        for m in re.finditer(r'(?:\b[A-Za-z_]\w*\.)?\b([A-Za-z_]\w*)\s*\(', body):
            name = m.group(1)
            if name in seen_functions or name not in functions:
                continue
            f_start, f_end = functions[name]
            out.extend((obj, f'{what} through {name}()')
                       for obj, what in focus_targets(f_start, f_end, seen_functions | {name}))
        return out

    def inside(obj, owner):
        return obj is not None and owner.start <= obj.start and (owner.end is None or obj.start < owner.end)

    def self_focused_deleters():
        """A list or view holding a key handler that deletes or erases, which
        takes the keyboard by itself: `focus: true`, or the keyboard given to
        it (or to something inside it, whose keys it sees) by a handler no
        press or key of the user's runs (Component.onCompleted, a change, a
        popup opening). Any key the user typed anywhere else in the window
        then goes to it."""
        out = []
        for m in DESTRUCTIVE_HANDLER.finditer(text):
            end = statement_end(text, m.end())
            read = DESTRUCTIVE_KEY.search(text[m.end():end])
            if m.group(1) != 'DeletePressed' and not read:
                continue
            owner = innermost(objs, m.start())
            if owner is None or takes_typing(owner.kind, roots):
                continue
            reasons = []
            # `focus: true` at the top of the owner's body.
            depth = 0
            for t in re.finditer(r'[{}]|\bfocus\s*:', text[owner.start + 1:owner.end or len(text)]):
                if t.group(0) == '{':
                    depth += 1
                elif t.group(0) == '}':
                    depth -= 1
                elif depth == 0:
                    at = owner.start + 1 + t.end()
                    value = text[at:statement_end(text, at)].strip()
                    if value != 'false':
                        reasons.append(f'focus: {value}')
            for h in ANY_HANDLER.finditer(text):
                name = h.group(1)
                if name.split('.')[-1] in HANDLERS or name.startswith('Keys.'):
                    continue
                h_end = statement_end(text, h.end())
                for obj, what in focus_targets(h.end(), h_end, set()):
                    if inside(obj, owner):
                        reasons.append(f'{what} from {name}')
            for f in FUNCTION.finditer(text):
                obj = innermost(objs, f.start())
                if not (obj and obj.kind == 'Connections' and f.group(1).startswith('on')
                        and f.group(1) not in HANDLERS):
                    continue
                body = function_body(f.end())
                for target, what in focus_targets(body[0], body[1], set()) if body else ():
                    if inside(target, owner):
                        reasons.append(f'{what} from {f.group(1)}()')
            if reasons:
                who = owner.id or owner.kind
                key = ('Keys.onDeletePressed' if m.group(1) == 'DeletePressed'
                       else f'Keys.on{m.group(1)} ({read.group(1) or read.group(2)})')
                out.append((line_of(m.start()), who,
                            f'{who} ({owner.kind}) takes the keyboard by itself ({"; ".join(dict.fromkeys(reasons))}) '
                            f'and deletes in {key}: a key typed anywhere in the window reaches it'))
        return out

    for m in re.finditer(r'\bfocusPolicy\s*:', text):
        end = statement_end(text, m.end())
        if CLICK_POLICIES.search(text[m.end():end]):
            kind = owner_type(m.start())
            if not takes_typing(kind, roots):
                findings.append((line_of(m.start()), 'focusPolicy', f'focusPolicy takes a click ({kind})'))

    for m in HANDLER.finditer(text):
        end = statement_end(text, m.end())
        findings.extend(gives_keyboard(m.end(), end, set(), m.start()))
    # `Connections { function onClicked() { … } }`: the same handler.
    for m in FUNCTION.finditer(text):
        obj = innermost(objs, m.start())
        if m.group(1) in HANDLERS and obj and obj.kind == 'Connections':
            body = function_body(m.end())
            if body:
                findings.extend(gives_keyboard(body[0], body[1], set(), m.start()))

    findings.extend(self_focused_deleters())
    return [(str(rel), who, f'{rel}:{line}: {what}') for line, who, what in sorted(set(findings))]


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[0])
        print('usage: qml-press-focus.py SOURCE_ROOT [ALLOW_FILE]')
        return 2
    root = Path(argv[1]).resolve()
    files = sorted((root / 'App').rglob('*.qml'))
    if not files:
        print(f'no QML files under {root / "App"}')
        return 2
    allow_file = Path(argv[2]) if len(argv) > 2 else Path(__file__).resolve().parent / 'qml-press-focus.allow'
    allowed = {}
    if allow_file.is_file():
        for line in allow_file.read_text(encoding='utf-8').splitlines():
            parts = line.split(None, 2)
            if len(parts) >= 2 and not line.lstrip().startswith('#'):
                allowed[(parts[0], parts[1])] = False
    roots = root_types(root)
    findings = []
    for path in files:
        for file, who, text in check_file(path, root, roots):
            if (file, who) in allowed:
                allowed[(file, who)] = True
                continue
            findings.append(text)
    for finding in findings:
        print(finding)
    for (file, who), used in allowed.items():
        if not used:
            findings.append(f'{allow_file.name}: {file} {who} allows nothing any longer')
            print(findings[-1])
    print(f'{len(files)} files read, {len(findings)} findings')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
