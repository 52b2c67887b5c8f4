#!/usr/bin/env python3
"""The renderer's files depend on each other one way only.

Reads every file of src/render and draws an arrow from one file to another when it includes
it (#include "render/...") or uses a function that the other defines and a header of
src/render declares. Fails, naming the files, when the arrows close a circle, or when an arrow
leaves a folder for one that is not below it:

    store, raster            the bottom: the sprite table and back buffer; the rasteriser
    pipeline                 above them: draw records, queue, footprints, settled front, hub
    (the folder itself)      on top: the drawing operations

The interface headers of the folder itself (render.h, settled.h, test_hooks.h) only declare;
any file may include them, and a use of what they declare points at the file defining it.

Usage: file_graph.py SRC_RENDER_FOLDER
"""

import os
import re
import sys

# Folders below src/render and their rank; an arrow between two folders must go down.
RANKS = {"store": 0, "raster": 0, "pipeline": 1, "": 2}
INTERFACE_HEADERS = {"render.h", "settled.h", "test_hooks.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"render/([^"]+)"', re.M)
# A function named at the start of a line: a declaration in a header, a definition in a
# source (the project's functions are named in CamelCase).
FUNCTION = re.compile(r"^(?![ \t#])(?!return\b|typedef\b|using\b)[^;{}()=]*?\b([A-Z]\w*)\s*\(", re.M)


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked out."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def outside_anonymous_namespaces(code):
    """The code without the bodies of `namespace {` blocks, whose names no other file sees."""
    out = []
    depth = 0  # brace depth inside an anonymous namespace, 0 outside one
    i, n = 0, len(code)
    while i < n:
        if depth == 0:
            m = re.compile(r"^namespace\s*\{", re.M).search(code, i)
            if m is None:
                out.append(code[i:])
                break
            out.append(code[i : m.start()])
            depth, i = 1, m.end()
        else:
            c = code[i]
            depth += 1 if c == "{" else -1 if c == "}" else 0
            out.append("\n" if c == "\n" else "")
            i += 1
    return "".join(out)


class File:
    def __init__(self, root, path):
        self.path = path  # relative to root, with / between folders
        self.folder = os.path.dirname(path)
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        self.includes = INCLUDE.findall(text)
        self.code = strip_comments_and_strings(text)
        self.names = set(FUNCTION.findall(outside_anonymous_namespaces(self.code)))
        self.own = set(FUNCTION.findall(self.code))  # private helpers included
        self.header = path.endswith(".h")


def read_files(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                files[path] = File(root, path)
    return files


def arrows(files):
    """Every arrow as (from, to, why)."""
    declared = set()
    for f in files.values():
        if f.header:
            declared |= f.names
    definers = {}  # name -> sources defining it
    for f in files.values():
        if not f.header:
            for name in f.names & declared:
                definers.setdefault(name, set()).add(f.path)
    found = []
    for f in files.values():
        for target in f.includes:
            found.append((f.path, target, "includes it"))
        for name, where in definers.items():
            if name in f.own:
                continue  # defines or declares it, or has a private function of that name
            if re.search(r"\b%s\b" % re.escape(name), f.code):
                for target in where:
                    found.append((f.path, target, "uses " + name))
    return found


def circles(nodes, edges):
    """The strongly connected groups of more than one file (Tarjan), each sorted."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return groups


def check(root):
    """The problems found, one line each; none when the arrows run one way."""
    files = read_files(root)
    problems = []
    for f in files.values():
        if f.folder not in RANKS:
            problems.append("%s: the folder %r has no place among %s" % (f.path, f.folder, sorted(RANKS)))
    if problems:
        return problems
    found = arrows(files)
    edges = {}
    why = {}
    for source, target, reason in found:
        if target not in files:
            problems.append("%s includes render/%s, which does not exist" % (source, target))
            continue
        edges.setdefault(source, set()).add(target)
        why.setdefault((source, target), reason)
        if target in INTERFACE_HEADERS or files[source].folder == files[target].folder:
            continue
        if RANKS[files[target].folder] >= RANKS[files[source].folder]:
            problems.append("%s %s from %s, which is not below it" % (source, reason, target))
    for group in circles(files, edges):
        members = set(group)
        lines = ["a circle of %d files:" % len(group)]
        for source in group:
            for target in sorted(edges.get(source, ())):
                if target in members:
                    lines.append("  %s -> %s (%s)" % (source, target, why[(source, target)]))
        problems.append("\n".join(lines))
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if not problems:
        print("the files of %s depend on each other one way only" % sys.argv[1])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
