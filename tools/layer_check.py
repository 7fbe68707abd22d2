#!/usr/bin/env python3
"""The layers of src/ kept honest: lists the arrows between layer folders and
fails on an upward arrow nobody named, or on a circle of modules.

usage: layer_check.py SRC_DIR LAYER...   (the layers from the bottom up, as
the top CMakeLists gives them)

A module is a header and the source of the same name; a header-only part
named after a module of its folder (audio_device.h beside audio.h,
system_voices_internal.h beside system_voices.h) is that module's own.  A
circle is a set of modules that reach one another through their includes.
"""
import collections
import os
import re
import sys

# The arrows that run back up, each with why (docs/ARCHITECTURE.md names
# them too).  An arrow listed here that no longer exists is reported, so
# that the list does not outlive its reasons.
ALLOWED_UPWARD = {
}

# The circles kept inside one layer, each with why (docs/ARCHITECTURE.md).
KNOTS = {
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_sources(src):
    files = {}
    for folder, _, names in os.walk(src):
        for name in names:
            if name.endswith(('.h', '.cpp')):
                path = os.path.relpath(os.path.join(folder, name), src)
                with open(os.path.join(folder, name), encoding='latin-1') as f:
                    files[path] = INCLUDE.findall(f.read())
    return files


def module_of(path, files):
    stem = os.path.splitext(path)[0]
    folder, base = os.path.split(stem)
    parts = base.split('_')
    # A header-only part belongs to the longest module name it extends.
    if path.endswith('.h') and stem + '.cpp' not in files:
        for cut in range(len(parts) - 1, 0, -1):
            front = os.path.join(folder, '_'.join(parts[:cut]))
            if front + '.h' in files or front + '.cpp' in files:
                return front
    return stem


def circles(graph, nodes):
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            members = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                members.append(w)
                if w == v:
                    break
            if len(members) > 1:
                found.append(sorted(members))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    src, layers = argv[1], argv[2:]
    rank = {name: i for i, name in enumerate(layers)}
    files = read_sources(src)
    problems = []

    arrows = collections.Counter()
    examples = {}
    graph = collections.defaultdict(set)
    nodes = set()
    for path, includes in sorted(files.items()):
        layer = path.split(os.sep)[0]
        if layer not in rank:
            problems.append(f'{path}: in no layer (the layers: {" ".join(layers)})')
            continue
        module = module_of(path, files)
        nodes.add(module)
        for target in includes:
            if target not in files:
                continue  # a system or third-party header
            to_layer = target.split('/')[0]
            if to_layer != layer:
                arrows[(layer, to_layer)] += 1
                examples.setdefault((layer, to_layer), f'{path} -> {target}')
            to_module = module_of(target, files)
            if to_module != module:
                graph[module].add(to_module)

    print('Arrows between layers (includes):')
    for (a, b), count in sorted(arrows.items(), key=lambda item: (rank[item[0][0]], rank[item[0][1]])):
        upward = rank[b] > rank[a]
        mark = '  UP' if upward else ''
        print(f'  {a:12} -> {b:12} {count:4}{mark}')
        if upward and (a, b) not in ALLOWED_UPWARD:
            problems.append(f'upward arrow {a} -> {b} named nowhere (e.g. {examples[(a, b)]})')
    for (a, b) in ALLOWED_UPWARD:
        if (a, b) not in arrows:
            problems.append(f'the named upward arrow {a} -> {b} no longer exists: take it off the list')

    found = circles(graph, nodes)
    for members in found:
        layers_in = {m.split('/')[0] for m in members}
        if frozenset(members) in KNOTS:
            print(f'Knot inside {layers_in.pop()} (named): {", ".join(members)}')
        else:
            where = 'across layers' if len(layers_in) > 1 else 'not named'
            problems.append(f'circle of modules ({where}): {", ".join(members)}')
    for knot in KNOTS:
        if sorted(knot) not in found:
            problems.append(f'the named knot {", ".join(sorted(knot))} no longer stands as listed: update the list')

    for problem in problems:
        print('FAIL: ' + problem)
    if not problems:
        print(f'{len(nodes)} modules: no circle across layers, {len(KNOTS)} named knots inside one, '
              f'{len(ALLOWED_UPWARD)} named upward arrows.')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
