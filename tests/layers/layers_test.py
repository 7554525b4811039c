"""scripts/layers against small trees: which include graphs it refuses, and what it says."""
import os
import subprocess
import sys
import tempfile
import unittest

LAYERS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "layers")


def run_on(files, *arguments):
    """Runs the check on a tree src/ holding `files` ({path: [included paths]})."""
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "src")
        for path, includes in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write("#pragma once\n" + "".join(f'#include "{target}"\n' for target in includes))
        return subprocess.run([sys.executable, LAYERS, "--root", root, *arguments], capture_output=True, text=True)


class Layers(unittest.TestCase):
    def test_refuses_a_cycle_and_names_it_with_the_includes_that_make_it(self):
        result = run_on({
            "alerts/rules.cpp": ["shell/messages.hpp"],
            "shell/messages.hpp": [],
            "shell/tray.cpp": ["app/publish.hpp"],
            "app/publish.hpp": [],
            "app/commands.cpp": ["alerts/rules.hpp"],
            "alerts/rules.hpp": [],
            "support/result.hpp": [],
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn("cycle: alerts -> shell -> app -> alerts", result.stderr)
        for line in ("src/alerts/rules.cpp:2 includes shell/messages.hpp",
                     "src/shell/tray.cpp:2 includes app/publish.hpp",
                     "src/app/commands.cpp:2 includes alerts/rules.hpp"):
            self.assertIn(line, result.stderr)

    def test_passes_what_only_looks_down(self):
        cases = {
            "a backend above the interface it implements": {
                "desktop/app.hpp": [],
                "desktop/gtk/gtk_app.cpp": ["desktop/app.hpp", "app/entry.hpp"],
                "app/entry.hpp": ["desktop/app.hpp"],
            },
            "a module's subfolders are the module": {
                "oauth/provider_table.cpp": ["oauth/claude/token.hpp"],
                "oauth/claude/token.hpp": ["oauth/token_answer.hpp"],
                "oauth/token_answer.hpp": [],
            },
            "headers that are not in the tree": {
                "net/client.cpp": ["build_settings.hpp", "net/client.hpp"],
                "net/client.hpp": [],
            },
        }
        for name, files in cases.items():
            with self.subTest(name):
                result = run_on(files)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_prints_the_layers_top_first(self):
        result = run_on({
            "app/entry.cpp": ["shell/tray.hpp", "json/json.hpp"],
            "shell/tray.hpp": ["json/json.hpp"],
            "db/database.hpp": ["json/json.hpp"],
            "json/json.hpp": [],
        }, "--print")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["app", "db  shell", "json"])


if __name__ == "__main__":
    unittest.main()
