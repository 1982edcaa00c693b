"""What the release checks share: where the build put things, the three
DOS and tarball artefacts opened for reading, the Debian package's path,
and a DOSBox session with the floppy image as drive A:.

The checks run under CTest, which sets VCPROBE_BUILD_DIR, VCPROBE_BIN,
VCPROBE_COM, VCPROBE_VCSNAP_COM (empty while the build makes no VCSNAP.COM),
VCPROBE_RELEASE_DATE and VCPROBE_DOSBOX."""
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from typing import Dict, List

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import dosrun  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ["VCPROBE_BUILD_DIR"]
RELEASE = os.path.join(BUILD, "release")
TEXTS = os.path.join(BUILD, "release-texts")
VCPROBE_BIN = os.environ["VCPROBE_BIN"]
VCPROBE_COM = os.environ["VCPROBE_COM"]
VCSNAP_COM = os.environ.get("VCPROBE_VCSNAP_COM", "")
RELEASE_DATE = os.environ["VCPROBE_RELEASE_DATE"]
DEB_ARCH = os.environ["VCPROBE_DEB_ARCH"]  # the architecture the build is for: amd64, i386
TARBALL_ARCH = os.environ["VCPROBE_TARBALL_ARCH"]  # x86_64, i686

# Exit code that CTest counts as a skip (SKIP_RETURN_CODE).
SKIP = 77
NO_VCSNAP = ("VCSNAP.COM is not built yet (no CMake target vcsnap_com), so the "
             "release carries none; the checks that need it are skipped")


def version() -> str:
    """The version vcprobe reports, the one every artefact must show."""
    out = subprocess.run([VCPROBE_BIN, "--version"], capture_output=True, text=True, check=True).stdout
    name, number = out.split()
    assert name == "vcprobe", out
    return number


def tarball_name() -> str:
    return f"vcprobe-{version()}-linux-{TARBALL_ARCH}"


def zip_files() -> Dict[str, bytes]:
    """{name in the zip: bytes} of VCPROBE.ZIP, directory entries included
    (as names ending in "/", with empty bytes)."""
    with zipfile.ZipFile(os.path.join(RELEASE, "VCPROBE.ZIP")) as z:
        bad = z.testzip()
        assert bad is None, f"VCPROBE.ZIP: {bad} fails its CRC"
        return {info.filename: z.read(info) for info in z.infolist()}


def zip_infos() -> List[zipfile.ZipInfo]:
    with zipfile.ZipFile(os.path.join(RELEASE, "VCPROBE.ZIP")) as z:
        return z.infolist()


def floppy() -> str:
    return os.path.join(RELEASE, "VCPROBE.IMG")


def mtools(*args: str) -> str:
    """Runs an mtools command on the floppy image (-i IMAGE is added)."""
    tool, rest = args[0], list(args[1:])
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC")
    return subprocess.run([tool, "-i", floppy()] + rest, capture_output=True, check=True, env=env).stdout.decode("ascii")


def floppy_files() -> Dict[str, bytes]:
    """{name: bytes} of the files in the floppy's root folder, read by mtools."""
    names = [line.strip() for line in mtools("mdir", "-b", "::/").splitlines() if line.strip()]
    with tempfile.TemporaryDirectory(prefix="vcprobe-floppy-") as tmp:
        files = {}
        for path in names:
            name = path.split("/")[-1]
            target = os.path.join(tmp, name)
            mtools("mcopy", "-n", path, target)
            with open(target, "rb") as f:
                files[name] = f.read()
        return files


def tar_members() -> Dict[str, tarfile.TarInfo]:
    path = os.path.join(RELEASE, tarball_name() + ".tar.gz")
    with tarfile.open(path, "r:gz") as t:
        return {m.name: m for m in t.getmembers()}


def tar_file(name: str) -> bytes:
    path = os.path.join(RELEASE, tarball_name() + ".tar.gz")
    with tarfile.open(path, "r:gz") as t:
        return t.extractfile(name).read()


def built(name: str) -> bytes:
    """A file as the build made it, before packing: the programs, or a text
    of build/release-texts."""
    paths = {"VCPROBE.COM": VCPROBE_COM, "VCSNAP.COM": VCSNAP_COM}
    with open(paths.get(name) or os.path.join(TEXTS, name), "rb") as f:
        return f.read()


def run_dos_with_floppy(lines: List[str], timeout_s: float = 60) -> Dict[str, bytes]:
    """Runs the batch lines in DOSBox with the floppy image mounted as A: and
    an empty scratch drive C:, then hands back {name: bytes} of every file
    the lines left on C: (names as DOS wrote them, subfolders as "DIR/NAME")."""
    dosbox = os.environ.get("VCPROBE_DOSBOX") or "dosbox"
    if not shutil.which(dosbox):
        raise RuntimeError(f"DOSBox ({dosbox}) not found: scripts/deps.sh test installs it")
    with tempfile.TemporaryDirectory(prefix="vcprobe-release-dos-") as tmp:
        drive = os.path.join(tmp, "c")
        os.mkdir(drive)
        shutil.copyfile(floppy(), os.path.join(drive, "VCPROBE.IMG"))
        batch = ["@echo off", "imgmount a C:\\VCPROBE.IMG -t floppy > C:\\MOUNT.LOG"] + lines + ["exit"]
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write("".join(line + "\r\n" for line in batch).encode("ascii"))
        conf = os.path.join(tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(dosrun.DOSBOX_CONF.format(machine="svga_s3", drive=drive))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=tmp)
        proc = subprocess.Popen([dosbox, "-conf", conf, "-noconsole", "-exit"], cwd=tmp, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            proc.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise RuntimeError(f"DOSBox did not finish within {timeout_s} s")
        left = {}
        for root, _, names in os.walk(drive):
            for name in names:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, drive).replace(os.sep, "/")
                if rel not in ("RUN.BAT", "VCPROBE.IMG"):
                    with open(path, "rb") as f:
                        left[rel] = f.read()
        return left


# What "cmake --install" puts under the prefix, and the tarball under its
# top folder.
INSTALLED = {
    "bin/vcprobe",
    "share/man/man1/vcprobe.1",
    "share/doc/vcprobe/README.md",
    "share/doc/vcprobe/adapter-profile.md",
    "share/doc/vcprobe/capture.md",
    "share/doc/vcprobe/VCPROBE.TXT",
    "share/doc/vcprobe/LICENSE",
    "share/doc/vcprobe/copyright",
}


def deb_path() -> str:
    """The Debian package the release target made."""
    return os.path.join(RELEASE, f"vcprobe_{version()}_{DEB_ARCH}.deb")
