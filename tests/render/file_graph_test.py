#!/usr/bin/env python3
"""file_graph.py on small folders of its own: it must see the faults it is there to catch."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import file_graph  # noqa: E402


def folder(files):
    """A temporary folder holding `files` (path -> text); the caller removes it."""
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return root


# Three layers as the renderer has them: a store, the pipeline above it, an operation on top.
LAYERED = {
    "render.h": "#pragma once\nvoid DrawThing(int x); // the public operation\n",
    "store/table.h": "#pragma once\nint ReadSlot(int slot);\n",
    "store/table.cpp": '#include "render/store/table.h"\nint ReadSlot(int slot) {\n  return slot;\n}\n',
    "pipeline/queue.h": "#pragma once\nvoid QueueThing(int x);\n",
    "pipeline/queue.cpp": '#include "render/pipeline/queue.h"\n#include "render/store/table.h"\n'
    "void QueueThing(int x) {\n  ReadSlot(x);\n}\n",
    "thing.cpp": '#include "render/pipeline/queue.h"\n#include "render/render.h"\n'
    "void DrawThing(int x) {\n  QueueThing(x);\n}\n",
}


class FileGraphTest(unittest.TestCase):
    def problems(self, changes):
        files = dict(LAYERED)
        files.update(changes)
        return file_graph.check(folder(files))

    def test_layers_calling_down_pass(self):
        self.assertEqual(self.problems({}), [])

    def test_faults_are_found(self):
        cases = [
            (
                "two sources calling each other",
                {
                    "pipeline/queue.cpp": '#include "render/pipeline/queue.h"\n'
                    "void QueueThing(int x) {\n  MakeThing(x);\n}\n",
                    "pipeline/make.h": "#pragma once\nvoid MakeThing(int x);\n",
                    "pipeline/make.cpp": '#include "render/pipeline/make.h"\n'
                    "void MakeThing(int x) {\n  QueueThing(x);\n}\n",
                },
                "a circle of 2 files",
            ),
            (
                "two headers including each other",
                {
                    "pipeline/a.h": '#pragma once\n#include "render/pipeline/b.h"\n',
                    "pipeline/b.h": '#pragma once\n#include "render/pipeline/a.h"\n',
                },
                "a circle of 2 files",
            ),
            (
                "a store calling a public operation on top",
                {"store/table.cpp": "int ReadSlot(int slot) {\n  DrawThing(slot);\n  return slot;\n}\n"},
                "store/table.cpp uses DrawThing from thing.cpp, which is not below it",
            ),
            (
                "a store including the pipeline",
                {"store/table.cpp": '#include "render/pipeline/queue.h"\n'},
                "store/table.cpp includes it from pipeline/queue.h, which is not below it",
            ),
            (
                "a folder without a layer",
                {"extra/more.cpp": "int More();\n"},
                "the folder 'extra' has no place",
            ),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                found = "\n".join(self.problems(changes))
                self.assertIn(expected, found)

    def test_names_in_comments_and_strings_are_no_calls(self):
        quiet = {
            "store/table.cpp": "// DrawThing would be a call upwards\n"
            'const char* Name() {\n  return "DrawThing(1)";\n}\n'
            "int ReadSlot(int slot) {\n  return slot; /* DrawThing(slot) */\n}\n"
        }
        self.assertEqual(self.problems(quiet), [])

    def test_private_helpers_stay_private(self):
        # A helper private to the store, named as the operation on top: neither a call
        # upwards from the store nor a definition the pipeline's calls could point at.
        private = {
            "store/table.cpp": "namespace {\nint DrawThing(int slot) {\n  return slot + 1;\n}\n"
            "} // namespace\nint ReadSlot(int slot) {\n  return DrawThing(slot);\n}\n",
            "pipeline/queue.cpp": '#include "render/render.h"\n#include "render/store/table.h"\n'
            "void QueueThing(int x) {\n  ReadSlot(x);\n}\n",
        }
        self.assertEqual(self.problems(private), [])


if __name__ == "__main__":
    unittest.main()
