"""The Debian package installed on this machine and purged again, as a user
would: apt-get install ./vcprobe_VERSION_ARCH.deb, /usr/bin/vcprobe runs,
man finds its page; after apt-get purge every path it had is gone and the
package is not installed.

It changes the machine, so it runs alone (RUN_SERIAL) and only as root,
and is skipped otherwise. A vcprobe already installed (one an earlier run
left when it was stopped) is purged first; at the end the test purges what
it installed, vcprobe and any package apt-get brought in for it, whether
the checks passed or not."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
ENV.pop("MANPATH", None)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def sh(*cmd, check=True):
    return subprocess.run(list(cmd), capture_output=True, text=True, env=ENV, check=check)


def installed_packages():
    """The names of the packages dpkg has installed."""
    out = sh("dpkg-query", "-W", "-f=${binary:Package} ${db:Status-Abbrev}\n").stdout
    return {line.split()[0].split(":")[0] for line in out.splitlines() if line.split()[1:2] == ["ii"]}


def status(package):
    """dpkg's status of a package; "not-installed" when it knows none."""
    run = sh("dpkg-query", "-W", "-f=${db:Status-Status}", package, check=False)
    return run.stdout if run.returncode == 0 else "not-installed"


def purge(*packages):
    if packages:
        sh("apt-get", "purge", "-y", "-q", *packages)


class DebInstall(unittest.TestCase):
    def test_install_run_purge(self):
        if status("vcprobe") != "not-installed":
            purge("vcprobe")
        before = installed_packages()
        try:
            self.install_run_purge()
        finally:
            if status("vcprobe") != "not-installed":
                purge("vcprobe")
            purge(*sorted(installed_packages() - before))

    def install_run_purge(self):
        install = sh("apt-get", "install", "-y", "-q", rf.deb_path(), check=False)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        self.assertEqual(status("vcprobe"), "installed")
        self.assertEqual(sh("dpkg-query", "-W", "-f=${Version}", "vcprobe").stdout, rf.version())
        paths = sh("dpkg", "-L", "vcprobe").stdout.splitlines()
        self.assertIn("/usr/bin/vcprobe", paths)

        with self.subTest(check="/usr/bin/vcprobe runs"):
            self.assertEqual(sh("/usr/bin/vcprobe", "--version").stdout, f"vcprobe {rf.version()}\n")
            self.assertIn("Chip Version: GX49", sh("/usr/bin/vcprobe", "--render", "plain").stdout)
            with tempfile.TemporaryDirectory(prefix="vcprobe-deb-") as tmp:
                shot = os.path.join(tmp, "screen.png")
                sh("/usr/bin/vcprobe", "--screenshot", shot)
                with open(shot, "rb") as f:
                    self.assertEqual(f.read(8), PNG_SIGNATURE)
        with self.subTest(check="man finds the page"):
            self.assertEqual(sh("man", "-w", "vcprobe").stdout, "/usr/share/man/man1/vcprobe.1.gz\n")

        purge("vcprobe")
        self.assertEqual(status("vcprobe"), "not-installed")
        # Folders other packages own too stay; everything else is gone.
        left = [p for p in paths if os.path.lexists(p) and p != "/."
                and not (os.path.isdir(p) and sh("dpkg-query", "-S", p, check=False).returncode == 0)]
        self.assertEqual(left, [])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("not root: the package cannot be installed, so this check is skipped")
        sys.exit(rf.SKIP)
    machine_arch = sh("dpkg", "--print-architecture").stdout.strip()
    if rf.DEB_ARCH != machine_arch:
        print(f"the package is for {rf.DEB_ARCH}, this machine is {machine_arch}: this check is skipped")
        sys.exit(rf.SKIP)
    unittest.main()
