#!/usr/bin/env python3
"""Runs tools/check-layers on small trees and checks what it reports."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-layers")


def run(files, known=None):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "tools"), exist_ok=True)
        if known is not None:
            with open(os.path.join(root, "tools", "check-layers.known"), "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in known))
        r = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout


FAILURES = []


def expect(name, files, code, needle, known=None):
    rc, out = run(files, known)
    if rc != code or needle not in out:
        FAILURES.append(f"{name}: rc {rc} (want {code}), output:\n{out}")


inc = lambda *targets: "".join(f'#include "{t}"\n' for t in targets)

CASES = [
    ("a lower layer may be included",
     {"towndata/a.cpp": inc("map/m.h", "platform/p.h"), "map/m.h": "", "platform/p.h": ""}, 0, "layers hold"),
    ("towndata may not include the shell",
     {"towndata/a.cpp": inc("mainwindow/form1.h"), "mainwindow/form1.h": ""}, 1,
     "include towndata/a.cpp -> mainwindow/form1.h"),
    ("a feature may not include another feature",
     {"features/realty/r.cpp": inc("features/events/e.h"), "features/events/e.h": ""}, 1,
     "include features/realty/r.cpp -> features/events/e.h"),
    ("a feature may include its own folder and the core",
     {"features/realty/r.cpp": inc("features/realty/r.h", "features/core/guide_shell.h"),
      "features/realty/r.h": "", "features/core/guide_shell.h": ""}, 0, "layers hold"),
    ("a feature may include the card views, which reach no feature",
     {"features/realty/r.cpp": inc("features/cards/card_list.h"),
      "features/cards/card_list.cpp": inc("features/cards/card_list.h", "features/realty/r.h"),
      "features/cards/card_list.h": "", "features/realty/r.h": ""}, 1,
     "include features/cards/card_list.cpp -> features/realty/r.h"),
    ("the map control may not include its editor",
     {"map/cartorix.cpp": inc("map/editor/dialogs.h"), "map/editor/dialogs.h": ""}, 1,
     "include map/cartorix.cpp -> map/editor/dialogs.h"),
    ("the update centre reaches the scrambler only",
     {"updates/u.cpp": inc("towndata/scrambler.h", "towndata/world.h"), "towndata/scrambler.h": "",
      "towndata/world.h": ""}, 1, "include updates/u.cpp -> towndata/world.h"),
    ("a window global outside the shell",
     {"features/events/w.h": "inline TfAfisha* fAfisha = nullptr;\n"}, 1, "window-global features/events/w.h"),
    ("a window global in the shell is its own business",
     {"mainwindow/form1.h": "inline TfMain* fMain = nullptr;\n"}, 0, "layers hold"),
    ("a global hook table",
     {"towndata/h.h": "inline TTownHooks TownHooks;\n"}, 1, "hook-table towndata/h.h"),
    ("a global std::function",
     {"mainwindow/s.h": "inline std::function<void()> Reset;\n"}, 1, "hook-table mainwindow/s.h"),
    ("a global of a std::function type",
     {"features/printing/p.h": "using TRunner = std::function<bool(int)>;\ninline TRunner Runner = nullptr;\n"}, 1,
     "hook-table features/printing/p.h: inline TRunner Runner"),
    ("a circle of four modules",
     {"map/a.cpp": inc("map/b.h"), "map/b.cpp": inc("map/c.h"), "map/c.cpp": inc("map/d.h"),
      "map/d.cpp": inc("map/a.h"), "map/a.h": "", "map/b.h": "", "map/c.h": "", "map/d.h": ""}, 1,
     "circle of 4: map/a map/b map/c map/d"),
    ("a circle of three modules is allowed",
     {"map/a.cpp": inc("map/b.h"), "map/b.cpp": inc("map/c.h"), "map/c.cpp": inc("map/a.h"),
      "map/a.h": "", "map/b.h": "", "map/c.h": ""}, 0, "layers hold"),
    ("two form1_*.cpp on one circle of four count as two modules",
     {"mainwindow/form1_a.cpp": inc("mainwindow/x.h"), "mainwindow/x.cpp": inc("mainwindow/form1_b.h"),
      "mainwindow/form1_b.cpp": inc("mainwindow/y.h"), "mainwindow/y.cpp": inc("mainwindow/form1_a.h"),
      "mainwindow/form1_a.h": "", "mainwindow/form1_b.h": "", "mainwindow/x.h": "", "mainwindow/y.h": ""}, 1,
     "circle of 4: mainwindow/form1_a mainwindow/form1_b mainwindow/x mainwindow/y"),
    ("a feature looks a widget up by name",
     {"features/search/s.cpp": 'auto* b = w->findChild<QWidget*>(QString::fromLatin1(Name));\n'}, 1,
     "find-child features/search/s.cpp"),
    ("a feature looks its children up by a literal name",
     {"features/search/s.cpp": 'auto all = w->findChildren<QLineEdit*>("sEdit");\n'}, 1,
     "find-child features/search/s.cpp"),
    ("a feature may look a child up by type, and name the call in prose",
     {"features/search/s.cpp": 'auto* bar = tabs->findChild<QTabBar*>();\n'
                               '// not findChild<QWidget*>(name): the edits are handed in\n'
                               'log("findChild<QWidget*>(name)");\n'}, 0, "layers hold"),
    ("the shell may look its own widgets up by name",
     {"mainwindow/form1_side.cpp": 'auto* p = findChild<QWidget*>(QStringLiteral("pnlMap"));\n'}, 0,
     "layers hold"),
    ("a feature reaches the town's ui through the global",
     {"features/userdata/u.cpp": "    townUi().PushHistory(town);\n"}, 1, "town-ui features/userdata/u.cpp"),
    ("the shell outside its town sequence reaches the town's ui through the global",
     {"mainwindow/form1_town.cpp": "townUi().ShowSplash();\n", "mainwindow/town_sequence.h": ""}, 1,
     "town-ui mainwindow/form1_town.cpp"),
    ("towndata and the shell's town sequence call the town's ui, prose anywhere names it",
     {"towndata/t.cpp": "townUi().Window();\n", "mainwindow/town_sequence.cpp": "townUi().AfterFirstFrame();\n",
      "mainwindow/town_sequence.h": "void LoadTown();\n",
      "features/core/f.h": "// Replaces a call of townUi() once the town's steps live in the shell.\n"}, 0,
     "layers hold"),
]

for name, files, code, needle in CASES:
    expect(name, files, code, needle)

# A known finding passes; one that no longer occurs must leave the list.
bad = {"towndata/a.cpp": inc("mainwindow/form1.h"), "mainwindow/form1.h": ""}
expect("a listed finding passes", bad, 0, "1 known findings left",
       known=["include towndata/a.cpp -> mainwindow/form1.h"])
expect("a listed finding that is gone fails", {"towndata/a.cpp": ""}, 1, "but gone",
       known=["include towndata/a.cpp -> mainwindow/form1.h"])

if FAILURES:
    print("\n".join(FAILURES))
    sys.exit(1)
print(f"{len(CASES) + 2} cases passed")
