#!/usr/bin/env python3
"""The program's files depend on each other one way only, and through the doors declared here.

Reads the repository at ROOT and fails, one line per fault, when:

  * a file of src/ includes a header of a subsystem that is not below its own (SUBSYSTEM_RANKS;
    two subsystems of one rank see nothing of each other), a header of another subsystem that
    PUBLIC_HEADERS does not list, a listed header it is not among the users of, or anything of
    tests/, bench/ or tools/;
  * the renderer's own files (src/render) call or include upwards between its layers
    (RENDER_RANKS) or close a circle, counting calls as well as includes;
  * the page's imports disagree: a function declared in backends/web/page_imports.h that
    library.js does not define, a function library.js defines for the program that the header
    does not declare, or a file other than the header declaring one of them itself;
  * a build file that the shipped programs and the page are made from (web/*.cmake, cmake/,
    src/**/CMakeLists.txt) names a path under tests/.

Tests, benchmarks and tools stand above every subsystem and may include any header of src/,
the internal ones of what they test included; they are not read here.

Usage: file_graph.py [ROOT]   (the repository holding this file unless given)
"""

import os
import re
import sys

# ---- The subsystems, their places, and the headers each opens to the others ----

# A subsystem is a folder of src/ (each window back end, src/backends/NAME, is one of its own).
# An include must go to a lower rank: recorder -> demo -> particles -> sprites, random ->
# render -> window -> os, with files beside the window and the back ends beside the renderer,
# implementing the window core's toolkit calls.
SUBSYSTEM_RANKS = {
    "os": 0,
    "window": 1,
    "files": 1,
    "render": 2,
    "backends": 2,  # every src/backends/NAME
    "sprites": 3,
    "random": 3,
    "particles": 4,
    "demo": 5,
    "recorder": 6,
}

EVERYONE = ("src/",)
WINDOW_BACKENDS = ("src/backends/",)
# The programs that open and drive a window, and the back ends that implement one.
WINDOW_DRIVERS = WINDOW_BACKENDS + ("src/demo/main.cpp", "src/demo/web_main.cpp", "src/recorder/")
TESTS_ONLY = ()  # no file of src/ outside the header's own subsystem: tests, bench, tools

# Each header another subsystem may include, and which files of src/ may (by path prefix; the
# header's own subsystem always may, and the rank rule above still holds). Tests, benchmarks
# and tools may include every header of src/, these and the internal ones alike.
PUBLIC_HEADERS = {
    "os/os.h": EVERYONE,  # clocks, memory, the end of a program out of memory
    "window/window.h": EVERYONE,  # the window contract
    "window/core.h": WINDOW_DRIVERS,  # the core's queue, title, kept frame and toolkit calls
    "window/placement.h": WINDOW_BACKENDS,  # the window's scale and place on the desktop
    "files/output.h": EVERYONE,  # output files written safely
    "render/render.h": EVERYONE,  # the drawing operations
    "render/settled.h": ("src/particles/",),  # the particle pass's door to the settled front
    "render/test_hooks.h": TESTS_ONLY,  # the switches and counters tests turn and read
    "sprites/sprites.h": EVERYONE,
    "random/random.h": EVERYONE,
    "particles/particles.h": EVERYONE,
    "demo/demo.h": EVERYONE,  # start-up, the frame, the frame loop, the meter, the hash
    "demo/script.h": EVERYONE,  # scripted sessions, shared by the recorder and the page
    "recorder/recorder.h": EVERYONE,  # the recorder's options and run, for its tests
    "recorder/animation.h": EVERYONE,  # animated WebP
    "backends/web/page_imports.h": ("src/demo/web_main.cpp",),  # the page's script's functions
}

PAGE_IMPORTS = "src/backends/web/page_imports.h"
PAGE_LIBRARY = "src/backends/web/library.js"

# The renderer's folders and their rank; an arrow between two of them must go down.
#     store, raster     the bottom: the sprite table and back buffer; the rasteriser
#     pipeline          above them: draw records, queue, footprints, settled front, hub
#     (the folder)      on top: the drawing operations
RENDER_RANKS = {"store": 0, "raster": 0, "pipeline": 1, "": 2}
# The renderer's headers for other subsystems only declare; any of its files may include them,
# and a use of what they declare points at the file defining it.
RENDER_INTERFACE = {"render.h", "settled.h", "test_hooks.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A function named at the start of a line: a declaration in a header, a definition in a
# source (the project's functions are named in CamelCase).
FUNCTION = re.compile(r"^(?![ \t#])(?!return\b|typedef\b|using\b)[^;{}()=]*?\b([A-Z]\w*)\s*\(", re.M)
# A function declared, not defined: a type, the name, plain parameters, a semicolon.
DECLARATION = re.compile(
    r'^[ \t]*(?:extern\s*""\s*)?(?:const\s+)?([A-Za-z_]\w*)[\s*&]+(\w+)\s*\([^(){};]*\)\s*;', re.M
)
STATEMENT_WORDS = {"return", "else", "do", "case", "goto", "throw", "delete", "new", "co_return"}
# A function of library.js: `name: function`; names starting with $ stay inside the script.
SCRIPT_FUNCTION = re.compile(r"^\s*(\$?[A-Za-z_]\w*)\s*:\s*function\b", re.M)
# A path under tests/ in a build file: relative, or from the source folder.
TESTS_PATH = re.compile(r'(?:^|[\s"(;])((?:\$\{\w*SOURCE_DIR\}/)?(?:\.\./)*tests/[^\s")]*)', re.M)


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


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class File:
    def __init__(self, root, path):
        self.path = path  # relative to root, with / between folders
        self.folder = os.path.dirname(path)
        text = read(os.path.join(root, path))
        self.includes = INCLUDE.findall(text)
        self.code = strip_comments_and_strings(text)
        self.names = set(FUNCTION.findall(outside_anonymous_namespaces(self.code)))
        self.own = set(FUNCTION.findall(self.code))  # private helpers included
        self.header = path.endswith(".h")


def read_files(root, under):
    """Every C++ file below root/under, keyed by its path from root."""
    files = {}
    for folder, _, names in os.walk(os.path.join(root, under)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp", ".inc")):
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                files[path] = File(root, path)
    return files


# ---- Between the subsystems ----


def subsystem(path):
    """The subsystem of a path below src/ ("render/raster/raster.h" -> "render"), and its rank
    key; a window back end is "backends/NAME", ranked as "backends"."""
    parts = path.split("/")
    if parts[0] == "backends" and len(parts) > 2:
        return "backends/" + parts[1], "backends"
    return (parts[0], parts[0]) if len(parts) > 1 else ("", "")


def include_fault(f, target, root):
    """Why the file f of src/ may not include target, or None when it may."""
    first = target.split("/")[0]
    if first in ("tests", "bench", "tools"):
        return "%s includes %s: shipped code includes nothing of tests, bench or tools" % (f.path, target)
    if first not in SUBSYSTEM_RANKS:
        return None  # a library's header, a generated file, or one beside the includer
    own, own_rank = subsystem(f.path[len("src/") :])
    theirs, their_rank = subsystem(target)
    if not os.path.isfile(os.path.join(root, "src", target)):
        return "%s includes %s, which does not exist" % (f.path, target)
    if own == theirs:
        return None
    if SUBSYSTEM_RANKS[their_rank] >= SUBSYSTEM_RANKS[own_rank]:
        return "%s includes %s, and %s is not below %s" % (f.path, target, theirs, own)
    users = PUBLIC_HEADERS.get(target)
    if users is None:
        return "%s includes %s, which is none of %s's public headers" % (f.path, target, theirs)
    if not any(f.path.startswith(user) for user in users):
        who = ", ".join(users) if users else "tests, benchmarks and tools"
        return "%s includes %s, which is only for %s" % (f.path, target, who)
    return None


def check_subsystems(root, files):
    problems = []
    for header in sorted(PUBLIC_HEADERS):
        if not os.path.isfile(os.path.join(root, "src", header)):
            problems.append("the public headers list %s, which does not exist" % header)
    for f in files.values():
        own, rank = subsystem(f.path[len("src/") :])
        if rank not in SUBSYSTEM_RANKS:
            places = sorted(SUBSYSTEM_RANKS)
            problems.append("%s: the folder %r has no place among %s" % (f.path, own, places))
            continue
        for target in f.includes:
            fault = include_fault(f, target, root)
            if fault:
                problems.append(fault)
    return problems


# ---- Inside the renderer ----


def render_arrows(files):
    """Every arrow between the renderer's files as (from, to, why), paths below src/render."""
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
            if target.startswith("render/"):
                found.append((f.path, target[len("render/") :], "includes it"))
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


def check_renderer(root):
    """The renderer's layers, with paths below src/render as the problems name them."""
    files = read_files(os.path.join(root, "src", "render"), "")
    problems = []
    for f in files.values():
        if f.folder not in RENDER_RANKS:
            places = sorted(RENDER_RANKS)
            problems.append("render/%s: the folder %r has no place among %s" % (f.path, f.folder, places))
    if problems:
        return problems
    edges = {}
    why = {}
    for source, target, reason in render_arrows(files):
        if target not in files:
            continue  # a missing header is reported with the subsystems' includes
        edges.setdefault(source, set()).add(target)
        why.setdefault((source, target), reason)
        if target in RENDER_INTERFACE or files[source].folder == files[target].folder:
            continue
        if RENDER_RANKS[files[target].folder] >= RENDER_RANKS[files[source].folder]:
            problems.append("render/%s %s from render/%s, which is not below it" % (source, reason, target))
    for group in circles(files, edges):
        members = set(group)
        lines = ["a circle of %d files of src/render:" % len(group)]
        for source in group:
            for target in sorted(edges.get(source, ())):
                if target in members:
                    lines.append("  %s -> %s (%s)" % (source, target, why[(source, target)]))
        problems.append("\n".join(lines))
    return problems


# ---- The page's imports ----


def declared_functions(code):
    """The functions a C++ file declares without defining them."""
    return [name for kind, name in DECLARATION.findall(code) if kind not in STATEMENT_WORDS]


def check_page_imports(root, files):
    for path in (PAGE_IMPORTS, PAGE_LIBRARY):
        if not os.path.isfile(os.path.join(root, path)):
            return ["%s does not exist" % path]
    script = strip_comments_and_strings(read(os.path.join(root, PAGE_LIBRARY)))
    defined = {name for name in SCRIPT_FUNCTION.findall(script) if not name.startswith("$")}
    declared = set(declared_functions(files[PAGE_IMPORTS].code))
    problems = []
    for name in sorted(declared - defined):
        problems.append("%s declares %s, which %s does not define" % (PAGE_IMPORTS, name, PAGE_LIBRARY))
    for name in sorted(defined - declared):
        problems.append("%s defines %s, which %s does not declare" % (PAGE_LIBRARY, name, PAGE_IMPORTS))
    for f in files.values():
        if f.path == PAGE_IMPORTS:
            continue
        for name in declared_functions(f.code):
            if name in defined or name.startswith("explosions_page_"):
                fault = "%s declares the page's %s itself: include %s"
                problems.append(fault % (f.path, name, PAGE_IMPORTS[len("src/") :]))
    return problems


# ---- The build files of what ships ----


def shipped_build_files(root):
    paths = []
    for under, wanted in (("src", lambda n: n == "CMakeLists.txt"), ("cmake", lambda n: True)):
        for folder, _, names in os.walk(os.path.join(root, under)):
            paths += [os.path.join(folder, n) for n in names if wanted(n)]
    web = os.path.join(root, "web")
    if os.path.isdir(web):
        paths += [os.path.join(web, n) for n in os.listdir(web) if n.endswith(".cmake")]
    return sorted(os.path.relpath(p, root).replace(os.sep, "/") for p in paths)


def without_cmake_comments(text):
    """The lines of a CMake file without their # comments (a # inside quotes stays)."""
    lines = []
    for line in text.splitlines():
        quoted = False
        for i, c in enumerate(line):
            if c == '"' and (i == 0 or line[i - 1] != "\\"):
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i]
                break
        lines.append(line)
    return lines


def check_build_files(root):
    problems = []
    for path in shipped_build_files(root):
        for number, line in enumerate(without_cmake_comments(read(os.path.join(root, path))), 1):
            for found in TESTS_PATH.findall(line):
                fault = "%s:%d reads %s: the programs and the page build from nothing in tests/"
                problems.append(fault % (path, number, found))
    return problems


def check(root):
    """The problems found, one line each; none when every arrow runs down a declared door."""
    files = read_files(root, "src")
    problems = check_subsystems(root, files)
    problems += check_renderer(root)
    problems += check_page_imports(root, files)
    problems += check_build_files(root)
    return problems


def main():
    if len(sys.argv) > 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.dirname(here))
    problems = check(root)
    for p in problems:
        print(p)
    if not problems:
        print("the files of %s depend on each other one way only, through declared doors" % root)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
