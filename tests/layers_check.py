#!/usr/bin/env python3
"""The layers of the program's own code point one way.

Each folder may include only the folders listed for it (and itself); a
folder not listed is not the program's (tests, fuzz, bench). And no two
units, a unit being a source file with its header, include each other in a
loop, directly or through others. A header without a source file of its own
(a record, a unit's internal helpers) is part of whatever includes it: what
it includes counts as included by them.

layers_check.py ROOT prints every include that runs back up and every loop,
and fails when there is one.
"""
import os
import re
import sys

# Folder: the folders it may include from, lowest first in the README's table.
LAYERS = {
    'cpu': [],
    'gif': ['cpu'],
    'color': ['cpu'],
    'host': [],
    'language': [],
    'encode': ['color'],
    'winstub': ['gif'],
    'export': ['encode', 'color', 'host', 'gif'],
    'plugin': ['export', 'host'],
    'reader': ['language', 'gif'],
    'cli/run': ['language'],
    'cli/options': ['reader', 'language', 'export', 'host'],
    'cli/texts': ['reader', 'language', 'export', 'encode'],
    'cli/output': ['cli/options', 'cli/run', 'export', 'gif', 'language'],
    'cli': ['cli/options', 'cli/output', 'cli/texts', 'cli/run', 'plugin', 'reader', 'language',
            'export', 'encode', 'gif', 'host', 'color'],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The deepest listed folder a file lies in, or None."""
    parts = os.path.dirname(path).split('/')
    while parts and parts[0]:
        name = '/'.join(parts)
        if name in LAYERS:
            return name
        parts.pop()
    return None


def main(root):
    units = {}  # unit -> the units it includes
    faults = []
    for base in sorted({f.split('/')[0] for f in LAYERS}):
        for top, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp', '.c')):
                    continue
                path = os.path.relpath(os.path.join(top, name), root)
                folder = folder_of(path)
                if folder is None:
                    continue
                with open(os.path.join(root, path), encoding='utf-8') as source:
                    text = source.read()
                unit = os.path.splitext(path)[0]
                targets = units.setdefault(unit, set())
                for included in INCLUDE.findall(text):
                    # The stand-in's own headers are included by bare name.
                    if '/' not in included:
                        included = os.path.join(os.path.dirname(path), included)
                    other = folder_of(included)
                    if other is None:
                        continue
                    if other != folder and other not in LAYERS[folder]:
                        faults.append(f'{path}: includes {included}, but {folder}/ may not use '
                                      f'{other}/')
                    target = os.path.splitext(included)[0]
                    if target != unit:
                        targets.add(target)
    # A header-only unit's includes are its includers'.
    coded = {u for u in units if os.path.exists(os.path.join(root, u + '.cpp'))
             or os.path.exists(os.path.join(root, u + '.c'))}

    def reached(unit, seen):
        for target in units.get(unit, ()):
            if target in seen:
                continue
            seen.add(target)
            if target not in coded:
                reached(target, seen)
        return seen

    units = {u: {t for t in reached(u, set()) if t in coded and t != u} for u in coded}
    # Loops among units: a depth-first walk that meets a unit still open.
    state = {}
    stack = []

    def visit(unit):
        state[unit] = 'open'
        stack.append(unit)
        for target in sorted(units.get(unit, ())):
            if state.get(target) == 'open':
                loop = stack[stack.index(target):] + [target]
                faults.append('a loop of includes: ' + ' -> '.join(loop))
            elif target not in state:
                visit(target)
        stack.pop()
        state[unit] = 'done'

    for unit in sorted(units):
        if unit not in state:
            visit(unit)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f'{len(units)} units in {len(LAYERS)} folders: every include points down, no loop')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
