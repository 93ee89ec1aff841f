#!/usr/bin/env python3
"""The layer check's rules, case by case, and its report over a small tree."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

ALLOWED = None
PLATFORM = "platform/ includes no other layer"
MODELS_VIEWS = "models/ includes views/ only as"
FENCE = "views/relative_time.* includes nothing else of views/"
PEERS = "services/ and views/ do not include each other"
HIGHER = "no layer includes a higher one"
TOOLS = "tools/ includes only platform/ and models/"


class BrokenRuleTest(unittest.TestCase):
    def test_each_include_is_judged_by_its_layers(self):
        cases = [
            ("platform/http/server.cpp", "platform/http/router.h", ALLOWED),
            ("platform/dotenv.cpp", "models/persistence.h", PLATFORM),
            ("platform/dotenv.cpp", "views/render.h", PLATFORM),
            ("platform/dotenv.cpp", "public.h", PLATFORM),
            ("models/capture.cpp", "platform/error.h", ALLOWED),
            ("models/build_table.cpp", "views/relative_time.h", ALLOWED),
            ("models/build_table.h", "views/relative_time.h", MODELS_VIEWS),
            ("models/build_table.cpp", "views/render.h", MODELS_VIEWS),
            ("models/capture.cpp", "services/capture.h", HIGHER),
            ("views/relative_time.cpp", "views/relative_time.h", ALLOWED),
            ("views/relative_time.cpp", "platform/time_point.h", ALLOWED),
            ("views/relative_time.h", "views/sink.h", FENCE),
            ("views/render.cpp", "models/capture.h", ALLOWED),
            ("views/render.cpp", "services/capture.h", PEERS),
            ("services/capture.cpp", "views/render.h", PEERS),
            ("services/capture.cpp", "routes/routes.h", HIGHER),
            ("views/home/index.cpp", "routes/routes.h", HIGHER),
            ("routes/routes.cpp", "services/capture.h", ALLOWED),
            ("routes/routes.cpp", "views/render.h", ALLOWED),
            ("routes/routes.cpp", "public.h", HIGHER),
            ("routes/routes.cpp", "tests/support/temp_dir.h", "tests/ is no layer"),
            ("tools/gameserver_standin/main.cpp", "tools/gameserver_standin/standin.h", ALLOWED),
            ("tools/gameserver_standin/standin.cpp", "models/cod4server_parser.h", ALLOWED),
            ("tools/gameserver_standin/standin.cpp", "services/scanner.h", TOOLS),
            ("tools/gameserver_standin/standin.cpp", "views/render.h", TOOLS),
        ]
        for source, target, rule in cases:
            with self.subTest(source=source, target=target):
                broken = check_layers.broken_rule(source, target)
                if rule is ALLOWED:
                    self.assertIsNone(broken)
                else:
                    self.assertIsNotNone(broken)
                    self.assertIn(rule, broken)


class ReportTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = pathlib.Path(root) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return subprocess.run(
                [sys.executable, check_layers.__file__, "--source", root],
                capture_output=True, text=True, check=False)

    def test_names_the_file_the_line_and_the_rule_and_fails(self):
        result = self.run_check({
            "platform/error.h": "#pragma once\n",
            "platform/file.cpp": '#include "platform/error.h"\n\n#include "models/x.h"\n',
            "models/x.h": '#pragma once\n#include "platform/error.h"\n',
            # A name without a folder is the file beside the includer.
            "models/y.cpp": '#include "x.h"\n',
        })
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout,
                         'platform/file.cpp:3: includes "models/x.h": ' + PLATFORM + "\n")

    def test_passes_a_tree_that_keeps_the_layers(self):
        result = self.run_check({
            "platform/error.h": "#pragma once\n",
            "routes/routes.cpp": '#include "platform/error.h"\n  #  include "views/a.h"\n',
            "views/a.h": "#pragma once\n",
        })
        self.assertEqual((result.returncode, result.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
