#!/usr/bin/env python3
"""The Debian package of a build, unpacked into a scratch root and run.

Builds the package with cpack from the build directory, looks at its files and
control scripts, installs, upgrades and purges it with dpkg in a scratch root
of its own, checks the unit with systemd-analyze where the machine has it,
then starts the unpacked program the way the unit does: in a state directory
holding the unit's .env and assets links (rewritten into the scratch root),
with LISTEN_ADDR on a free loopback port. Nothing is installed on the machine.

  package_test.py --build DIR --source DIR
"""

import argparse
import os
import pathlib
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

ARGS = None
UNIT = "lib/systemd/system/scorekeeper.service"
ENV_FILE = "etc/scorekeeper/scorekeeper.env"
SHARE = "usr/share/scorekeeper"
START_LIMIT_S = 15


# Straight to loopback, whatever proxy the environment names.
HTTP = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def unit_values(unit_text, key):
    """The values of every `key=` line of the unit, in order."""
    return [
        line.split("=", 1)[1]
        for line in unit_text.splitlines()
        if line.startswith(key + "=")
    ]


def in_root(root, command):
    """`command` (an absolute path or a relative one) inside the scratch root."""
    if command.startswith(("/etc/", "/usr/")):
        return str(root) + command
    return command


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="scorekeeper-package-"))
        out = cls.scratch / "out"
        run("cpack", "-G", "DEB", "--config", str(ARGS.build / "CPackConfig.cmake"), "-B", str(out))
        debs = list(out.glob("scorekeeper_*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}")
        cls.deb = debs[0]
        cls.root = cls.scratch / "root"
        cls.control = cls.scratch / "control"
        run("dpkg-deb", "-x", str(cls.deb), str(cls.root))
        run("dpkg-deb", "-e", str(cls.deb), str(cls.control))
        cls.unit = (cls.root / UNIT).read_text()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def test_files_are_where_the_unit_and_the_program_expect_them(self):
        listed = {
            line.split()[-1].lstrip(".")
            for line in run("dpkg-deb", "-c", str(self.deb)).stdout.splitlines()
            if not line.startswith("d")
        }
        literal_files = {
            "/" + SHARE + "/" + str(p.relative_to(ARGS.source))
            for p in (ARGS.source / "views").rglob("*_literals.txt")
        }
        assets = {
            "/" + SHARE + "/" + str(p.relative_to(ARGS.source))
            for p in (ARGS.source / "assets").rglob("*")
            if p.is_file()
        }
        self.assertTrue(literal_files and assets)
        expected = {
            "/usr/bin/scorekeeper",
            "/usr/bin/scorekeeper-gameserver-standin",
            "/" + ENV_FILE,
            "/" + UNIT,
        } | literal_files | assets
        self.assertEqual(listed, expected)
        for program in ("scorekeeper", "scorekeeper-gameserver-standin"):
            self.assertTrue(os.access(self.root / "usr/bin" / program, os.X_OK), program)
        self.assertIn("LISTEN_ADDR=127.0.0.1:8080\n", (self.root / ENV_FILE).read_text())

    def test_control_marks_the_settings_a_conffile_and_carries_the_scripts(self):
        self.assertEqual((self.control / "conffiles").read_text().split(), ["/" + ENV_FILE])
        for script in ("postinst", "prerm", "postrm"):
            self.assertTrue(os.access(self.control / script, os.X_OK), script)
        fields = run("dpkg-deb", "-f", str(self.deb), "Package", "Depends").stdout
        self.assertIn("Package: scorekeeper", fields)
        self.assertIn("libsqlite3", fields)
        self.assertIn("libsystemd0", fields)

    def test_upgrade_keeps_data_and_settings_and_purge_removes_them(self):
        # dpkg itself, on a root and a database of its own; the scripts run
        # outside a chroot with DPKG_ROOT set, so they touch only that root.
        root = self.scratch / "dpkg-root"
        (root / "var/lib/dpkg/info").mkdir(parents=True)
        (root / "var/lib/dpkg/updates").mkdir()
        (root / "var/lib/dpkg/status").touch()

        def dpkg(*args):
            return subprocess.run(
                ["dpkg", f"--root={root}", "--force-script-chrootless", "--force-depends",
                 "--force-not-root", "--log=/dev/null", *args],
                check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL,
            )

        settings = root / ENV_FILE
        state = root / "var/lib/private/scorekeeper"
        dpkg("--install", str(self.deb))
        settings.write_text("LISTEN_ADDR=127.0.0.1:9090\n")
        state.mkdir(parents=True)  # what the unit's StateDirectory makes
        (root / "var/lib/scorekeeper").symlink_to("private/scorekeeper")
        (state / "local.db").write_text("scores")

        dpkg("--install", str(self.deb))  # an upgrade, to the same version
        self.assertEqual(settings.read_text(), "LISTEN_ADDR=127.0.0.1:9090\n")
        self.assertEqual((root / "var/lib/scorekeeper/local.db").read_text(), "scores")

        dpkg("--remove", "scorekeeper")
        self.assertFalse((root / "usr/bin/scorekeeper").exists())
        self.assertTrue(settings.exists())
        self.assertEqual((state / "local.db").read_text(), "scores")

        dpkg("--purge", "scorekeeper")
        self.assertFalse(settings.exists())
        self.assertFalse(os.path.lexists(root / "var/lib/scorekeeper"))
        self.assertFalse(state.exists())

    def test_unit_is_hardened_and_verifies(self):
        for setting in (
            "DynamicUser=yes",
            "StateDirectory=scorekeeper",
            "WorkingDirectory=/var/lib/scorekeeper",
            "ProtectSystem=strict",
            "ProtectHome=yes",
            "PrivateTmp=yes",
            "NoNewPrivileges=yes",
            "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX",
            "SystemCallFilter=@system-service",
            "CapabilityBoundingSet=",
            "Type=notify",
            "WatchdogSec=30s",
        ):
            self.assertIn(setting + "\n", self.unit)
        if shutil.which("systemd-analyze") is None:
            print("systemd-analyze is not installed: the unit is not verified", file=sys.stderr)
            return
        # The unit as it stands, but with its programs found in the unpacked
        # root, since they are not installed on this machine.
        checked = self.scratch / "verify" / "scorekeeper.service"
        checked.parent.mkdir()
        checked.write_text(
            "\n".join(self.rooted_exec_line(line) for line in self.unit.splitlines()) + "\n"
        )
        verified = subprocess.run(
            ["systemd-analyze", "verify", str(checked)], capture_output=True, text=True
        )
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertEqual(verified.stderr, "")
        security = subprocess.run(
            ["systemd-analyze", "security", "--offline=yes", str(self.root / UNIT)],
            capture_output=True, text=True,
        )
        print(security.stdout.strip().splitlines()[-1], file=sys.stderr)

    def rooted_exec_line(self, line):
        key, _, command = line.partition("=")
        if not key.startswith("Exec"):
            return line
        return key + "=" + " ".join(in_root(self.root, word) for word in shlex.split(command))

    def test_unpacked_program_serves_the_installed_markup_and_assets(self):
        state = self.scratch / "state"
        state.mkdir()
        for command in unit_values(self.unit, "ExecStartPre"):
            run(*[in_root(self.root, word) for word in shlex.split(command)], cwd=state)
        (program,) = unit_values(self.unit, "ExecStart")
        self.assertTrue((state / ".env").resolve().samefile(self.root / ENV_FILE))

        # The page must come from the unpacked files, not the source tree's.
        form_literals = self.root / SHARE / "views/capture/capture_form_literals.txt"
        marker = "Unpacked markup 7f3a"
        text = form_literals.read_text()
        self.assertIn("New capture", text)
        form_literals.write_text(text.replace("New capture", marker, 1))

        port = free_loopback_port()
        env = dict(os.environ, LISTEN_ADDR=f"127.0.0.1:{port}")
        log = (self.scratch / "scorekeeper.log").open("w+")
        process = subprocess.Popen(
            [in_root(self.root, program)], cwd=state, env=env, stdout=log, stderr=log
        )
        try:
            base = f"http://127.0.0.1:{port}"
            self.assertEqual(self.get_when_up(base + "/health", process, log), b"Up and running!")
            page = HTTP.open(base + "/new/capture", timeout=5).read().decode()
            self.assertIn(marker, page)
            app_js = HTTP.open(base + "/assets/app.js", timeout=5).read()
            self.assertEqual(app_js, (self.root / SHARE / "assets/app.js").read_bytes())
            self.assertTrue((state / "local.db").is_file())
        finally:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=10)
            log.close()

    def get_when_up(self, url, process, log):
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            if process.poll() is not None:
                break
            try:
                return HTTP.open(url, timeout=2).read()
            except OSError:
                time.sleep(0.05)
        log.seek(0)
        self.fail(f"the unpacked program did not serve {url}; its output:\n{log.read()}")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--source", type=pathlib.Path, required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build = ARGS.build.resolve()
    ARGS.source = ARGS.source.resolve()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
