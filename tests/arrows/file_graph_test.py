#!/usr/bin/env python3
"""file_graph.py on small repositories of its own: it must see the faults it is there to catch,
and take the program's ordinary ways of writing for none."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import file_graph  # noqa: E402

# Every public header of the real table, declaring nothing.
PUBLIC = {"src/" + header: "#pragma once\n" for header in file_graph.PUBLIC_HEADERS}

# A program in the shape of ours: a renderer in three layers (a store, the pipeline above it,
# an operation on top), subsystems including each other's public headers downwards, the page's
# imports declared once and defined by its script, and build files reading nothing of tests/.
SMALL_PROGRAM = dict(PUBLIC)
SMALL_PROGRAM.update(
    {
        "src/render/render.h": "#pragma once\nvoid DrawThing(int x); // the public operation\n",
        "src/render/quads.h": "#pragma once\nint QuadCount();\n",
        "src/render/store/table.h": "#pragma once\nint ReadSlot(int slot);\n",
        "src/render/store/table.cpp": '#include "render/store/table.h"\n#include "os/os.h"\n'
        "int ReadSlot(int slot) {\n  return slot;\n}\n",
        "src/render/pipeline/queue.h": "#pragma once\nvoid QueueThing(int x);\n",
        "src/render/pipeline/queue.cpp": '#include "render/pipeline/queue.h"\n'
        '#include "render/store/table.h"\n#include "render/test_hooks.h"\n'
        "void QueueThing(int x) {\n  ReadSlot(x);\n}\n",
        "src/render/thing.cpp": '#include "render/pipeline/queue.h"\n#include "render/render.h"\n'
        '#include "window/window.h"\n#include "hwy/highway.h"\n'
        "void DrawThing(int x) {\n  QueueThing(x);\n}\n",
        "src/particles/pass.cpp": '#include "particles/particles.h"\n#include "render/render.h"\n'
        '#include "render/settled.h"\n#include "random/random.h"\n#include "sprites/sprites.h"\n',
        "src/backends/qt/window_qt.cpp": '#include "window/core.h"\n#include "window/placement.h"\n',
        "src/recorder/run.cpp": '#include "recorder/recorder.h"\n#include "demo/script.h"\n'
        '#include "window/core.h"\n#include "files/output.h"\n',
        "src/demo/web_main.cpp": '#include "backends/web/page_imports.h"\n#include "demo/demo.h"\n'
        '#include "window/core.h"\n'
        "EM_JS(void, explosions_page_catch_failures, (), { console.log('caught'); });\n"
        "void Frame(const char* line) {\n  explosions_page_trace(line);\n"
        "  if (line) explosions_page_finished(\"\");\n  else explosions_page_trace(line);\n}\n",
        "src/backends/web/page_imports.h": '#pragma once\nextern "C" {\n'
        "void explosions_page_trace(const char* line); // one frame's line\n"
        "int explosions_page_open(int width, int height);\n"
        "void explosions_page_finished(const char* message);\n}\n",
        "src/backends/web/window_web.cpp": '#include "backends/web/page_imports.h"\n'
        "int Open() {\n  return explosions_page_open(600, 580) == 1 ? 1 : 0;\n}\n",
        "src/backends/web/library.js": "mergeInto(LibraryManager.library, {\n"
        "  $ExplosionsPage: { canvas: null },\n"
        "  $explosionsPresenter: function (canvas) { return canvas; },\n"
        "  explosions_page_open__deps: ['$ExplosionsPage'],\n"
        "  explosions_page_open: function (width, height) { return 1; },\n"
        "  // explosions_page_gone: function () {} was here once\n"
        "  explosions_page_trace: function (line) {},\n"
        "  explosions_page_finished: function (message) {},\n});\n",
        "src/backends/web/CMakeLists.txt": "# the contract's page is added from tests/backends/web\n"
        "add_library(explosions_window_web OBJECT window_web.cpp)\n"
        'set(page "${CMAKE_BINARY_DIR}/tests/page") # a folder of the build, not tests/\n',
        "web/web.cmake": "include(${PROJECT_SOURCE_DIR}/cmake/decoder.cmake) # not tests/fuzz\n",
        "cmake/decoder.cmake": "add_library(fuzz_png STATIC ${png_sources})\n",
    }
)


def repository(files):
    """A temporary folder holding `files` (path -> text); the caller removes it."""
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class FileGraphTest(unittest.TestCase):
    def problems(self, changes):
        """The check's problems for the small program with `changes` (None removes a file)."""
        files = dict(SMALL_PROGRAM)
        for path, text in changes.items():
            if text is None:
                del files[path]
            else:
                files[path] = text
        root = repository(files)
        try:
            return file_graph.check(root)
        finally:
            shutil.rmtree(root)

    def test_the_small_program_passes(self):
        self.assertEqual(self.problems({}), [])

    def test_faults_between_subsystems_are_found(self):
        cases = [
            (
                "an upward include",
                {"src/os/clock.cpp": '#include "render/render.h"\n'},
                "src/os/clock.cpp includes render/render.h, and render is not below os",
            ),
            (
                "an include between two subsystems of one rank",
                {"src/sprites/set.cpp": '#include "random/random.h"\n'},
                "includes random/random.h, and random is not below sprites",
            ),
            (
                "one window back end including another's header",
                {
                    "src/backends/qt/parts.h": "#pragma once\n",
                    "src/backends/web/window_web.cpp": '#include "backends/qt/parts.h"\n',
                },
                "and backends/qt is not below backends/web",
            ),
            (
                "an include of a header that is not public",
                {"src/demo/frame.cpp": '#include "render/quads.h"\n'},
                "src/demo/frame.cpp includes render/quads.h, which is none of render's public headers",
            ),
            (
                "shipped code including the test header",
                {"src/demo/web_main.cpp": '#include "render/test_hooks.h"\n'},
                "includes render/test_hooks.h, which is only for tests, benchmarks and tools",
            ),
            (
                "a public header outside the files it is for",
                {"src/particles/draw.cpp": '#include "window/core.h"\n'},
                "src/particles/draw.cpp includes window/core.h, which is only for src/backends/",
            ),
            (
                "the settled front's door used by the demo",
                {"src/demo/frame.cpp": '#include "render/settled.h"\n'},
                "includes render/settled.h, which is only for src/particles/",
            ),
            (
                "shipped code including a test's file",
                {"src/demo/frame.cpp": '#include "tests/support/support.h"\n'},
                "shipped code includes nothing of tests, bench or tools",
            ),
            (
                "an include of a header that does not exist",
                {"src/demo/frame.cpp": '#include "demo/gone.h"\n'},
                "src/demo/frame.cpp includes demo/gone.h, which does not exist",
            ),
            (
                "a folder of src without a rank",
                {"src/extra/more.cpp": "int More();\n"},
                "the folder 'extra' has no place",
            ),
            (
                "a public header listed but gone",
                {"src/random/random.h": None},
                "the public headers list random/random.h, which does not exist",
            ),
        ]
        self.expect_each(cases)

    def test_faults_inside_the_renderer_are_found(self):
        cases = [
            (
                "two sources calling each other",
                {
                    "src/render/pipeline/queue.cpp": '#include "render/pipeline/queue.h"\n'
                    "void QueueThing(int x) {\n  MakeThing(x);\n}\n",
                    "src/render/pipeline/make.h": "#pragma once\nvoid MakeThing(int x);\n",
                    "src/render/pipeline/make.cpp": '#include "render/pipeline/make.h"\n'
                    "void MakeThing(int x) {\n  QueueThing(x);\n}\n",
                },
                "a circle of 2 files",
            ),
            (
                "two headers including each other",
                {
                    "src/render/pipeline/a.h": '#pragma once\n#include "render/pipeline/b.h"\n',
                    "src/render/pipeline/b.h": '#pragma once\n#include "render/pipeline/a.h"\n',
                },
                "a circle of 2 files",
            ),
            (
                "a store calling a public operation on top",
                {"src/render/store/table.cpp": "int ReadSlot(int slot) {\n  return DrawThing(slot);\n}\n"},
                "render/store/table.cpp uses DrawThing from render/thing.cpp, which is not below it",
            ),
            (
                "a store including the pipeline",
                {"src/render/store/table.cpp": '#include "render/pipeline/queue.h"\n'},
                "render/store/table.cpp includes it from render/pipeline/queue.h, which is not below it",
            ),
            (
                "a folder of the renderer without a layer",
                {"src/render/extra/more.cpp": "int More();\n"},
                "the folder 'extra' has no place",
            ),
        ]
        self.expect_each(cases)

    def test_faults_in_the_page_imports_are_found(self):
        imports = SMALL_PROGRAM["src/backends/web/page_imports.h"]
        script = SMALL_PROGRAM["src/backends/web/library.js"]
        cases = [
            (
                "a function of the script that the header does not declare",
                {
                    "src/backends/web/library.js": script.replace(
                        "});", "  explosions_page_fail: function (sentence) {},\n});"
                    )
                },
                "library.js defines explosions_page_fail, which src/backends/web/page_imports.h does not",
            ),
            (
                "a declared import that the script does not define",
                {
                    "src/backends/web/page_imports.h": imports.replace(
                        "}\n", "void explosions_page_gone();\n}\n"
                    )
                },
                "page_imports.h declares explosions_page_gone, which src/backends/web/library.js does not",
            ),
            (
                "a file declaring an import itself",
                {
                    "src/demo/web_main.cpp": 'extern "C" {\n'
                    "void explosions_page_trace(const char* line);\n}\n"
                    "void Frame() {\n  explosions_page_trace(\"\");\n}\n"
                },
                "src/demo/web_main.cpp declares the page's explosions_page_trace itself",
            ),
            (
                "a file declaring an import one line at a time",
                {"src/backends/web/window_web.cpp": 'extern "C" int explosions_page_open(int w, int h);\n'},
                "window_web.cpp declares the page's explosions_page_open itself",
            ),
            (
                "a file declaring an import not named for the page",
                {
                    "src/backends/web/library.js": script.replace(
                        "});", "  explosions_beep: function () {},\n});"
                    ),
                    "src/backends/web/page_imports.h": imports.replace("}\n", "void explosions_beep();\n}\n"),
                    "src/demo/web_main.cpp": "void explosions_beep();\n",
                },
                "src/demo/web_main.cpp declares the page's explosions_beep itself",
            ),
            (
                "the header gone",
                {"src/backends/web/page_imports.h": None, "src/backends/web/window_web.cpp": "\n"},
                "src/backends/web/page_imports.h does not exist",
            ),
        ]
        self.expect_each(cases)

    def test_build_files_reading_tests_are_found(self):
        cases = [
            (
                "the page's build including a file of tests",
                {"web/web.cmake": "include(${PROJECT_SOURCE_DIR}/tests/fuzz/decoder.cmake)\n"},
                "web/web.cmake:1 reads ${PROJECT_SOURCE_DIR}/tests/fuzz/decoder.cmake",
            ),
            (
                "a subsystem's build adding a test folder",
                {
                    "src/backends/web/CMakeLists.txt": "add_library(w OBJECT w.cpp)\n"
                    "add_subdirectory(${PROJECT_SOURCE_DIR}/tests/backends/web ${CMAKE_BINARY_DIR}/t)\n"
                },
                "src/backends/web/CMakeLists.txt:2 reads ${PROJECT_SOURCE_DIR}/tests/backends/web",
            ),
            (
                "a build script reaching tests by a relative path",
                {"cmake/embed.cmake": 'file(READ "../tests/data.txt" data)\n'},
                "cmake/embed.cmake:1 reads ../tests/data.txt",
            ),
            (
                "a path after a # in quotes, which is no comment",
                {"cmake/pins.cmake": 'set(pins "a#b" ${CMAKE_SOURCE_DIR}/tests/pins.txt)\n'},
                "cmake/pins.cmake:1 reads ${CMAKE_SOURCE_DIR}/tests/pins.txt",
            ),
        ]
        self.expect_each(cases)

    def expect_each(self, cases):
        for name, changes, expected in cases:
            with self.subTest(name):
                found = "\n".join(self.problems(changes))
                self.assertIn(expected, found)

    def test_names_in_comments_and_strings_are_no_calls(self):
        quiet = {
            "src/render/store/table.cpp": "// DrawThing would be a call upwards\n"
            'const char* Name() {\n  return "DrawThing(1)";\n}\n'
            "int ReadSlot(int slot) {\n  return slot; /* DrawThing(slot) */\n}\n"
            '// #include "render/render.h" as an example\n',
            "src/backends/web/window_web.cpp": "// extern void explosions_page_open(int w, int h);\n"
            'const char* Text() {\n  return "void explosions_page_open(int w, int h);";\n}\n',
        }
        self.assertEqual(self.problems(quiet), [])

    def test_private_helpers_stay_private(self):
        # A helper private to the store, named as the operation on top: neither a call
        # upwards from the store nor a definition the pipeline's calls could point at.
        private = {
            "src/render/store/table.cpp": "namespace {\nint DrawThing(int slot) {\n  return slot + 1;\n}\n"
            "} // namespace\nint ReadSlot(int slot) {\n  return DrawThing(slot);\n}\n",
            "src/render/pipeline/queue.cpp": '#include "render/render.h"\n#include "render/store/table.h"\n'
            "void QueueThing(int x) {\n  ReadSlot(x);\n}\n",
        }
        self.assertEqual(self.problems(private), [])


if __name__ == "__main__":
    unittest.main()
