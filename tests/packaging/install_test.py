#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks it as a desktop program.

usage: install_test.py BUILD_DIR

The installed guide is started on the installed demo town (offscreen); the town
is open once the guide asks its edition site for a newer version, which it does
after the town's first frame. That request reaches a proxy on the loopback
here, so nothing leaves the machine. The guide is then ended as a session end
would, and must have written the town's settings on the way out.
"""

import configparser
import http.server
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading

HANG_GUARD = 180  # seconds: a sanitizer build on a busy machine opens the town slowly

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
    return ok


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def validate(command, path):
    r = subprocess.run(command + [path], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"{command[0]} {path}: rc {r.returncode}\n{r.stdout}{r.stderr}")
    check("error" not in (r.stdout + r.stderr).lower(), f"{command[0]} {path} reports an error:\n{r.stdout}{r.stderr}")


def check_layout(prefix):
    program_dir = os.path.join(prefix, "lib", "velmora")
    for program in ("velmora", "updater", "installer"):
        path = os.path.join(program_dir, program)
        check(os.path.isfile(path) and os.access(path, os.X_OK), f"{path} is no program")
    check(any(n.endswith(".asz") for n in os.listdir(os.path.join(program_dir, "Skins"))), "no skin installed")
    towns = [n for n in os.listdir(program_dir) if os.path.isfile(os.path.join(program_dir, n, "info.dat"))]
    check(len(towns) == 1, f"the program folder holds the towns {towns}, not the demo town alone")
    for link, program in (("velmora", "velmora"), ("velmora-updater", "updater")):
        path = os.path.join(prefix, "bin", link)
        check(os.path.realpath(path) == os.path.realpath(os.path.join(program_dir, program)),
              f"bin/{link} does not lead to the program folder's {program}")

    applications = os.path.join(prefix, "share", "applications")
    for entry_name, program in (("velmora.desktop", "velmora"), ("velmora-updater.desktop", "updater")):
        path = os.path.join(applications, entry_name)
        if not check(os.path.isfile(path), f"{entry_name} is not installed"):
            continue
        validate(["desktop-file-validate"], path)
        entry = read_desktop_entry(path)
        exec_name = entry.get("Exec", "").split()[0]
        check(os.path.realpath(os.path.join(prefix, "bin", exec_name)) ==
              os.path.realpath(os.path.join(program_dir, program)),
              f"{entry_name}: Exec {exec_name} is not the launcher of {program}")
        # X11 matches a window to its entry by the instance name, the name the program was started by.
        check(entry.get("StartupWMClass") in (exec_name, program),
              f"{entry_name}: StartupWMClass {entry.get('StartupWMClass')} matches no name of {program}")
        icon = entry.get("Icon", "")
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            png = os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", icon + ".png")
            check(os.path.isfile(png) and png_size(png) == (size, size), f"icon {icon} lacks its {size} px form")

    metainfo = os.path.join(prefix, "share", "metainfo", "ru.velmora.velmora.metainfo.xml")
    if check(os.path.isfile(metainfo), "the metainfo is not installed"):
        validate(["appstreamcli", "validate", "--no-net"], metainfo)
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        check('<launchable type="desktop-id">velmora.desktop</launchable>' in text,
              "the metainfo does not launch velmora.desktop")
        check("@PROJECT_VERSION@" not in text, "the metainfo holds no release version")
    return program_dir, towns


class VersionProxy(http.server.BaseHTTPRequestHandler):
    """The proxy the guide's web queries go through: answers that no newer version exists."""

    requests = []
    asked = threading.Event()

    def do_GET(self):
        VersionProxy.requests.append(self.path)
        body = b"0"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        if "/upd/" in self.path:
            VersionProxy.asked.set()

    def log_message(self, *args):
        pass


def run_installed(prefix, root):
    proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), VersionProxy)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    url = f"http://127.0.0.1:{proxy.server_address[1]}"
    env.update(QT_QPA_PLATFORM="offscreen", http_proxy=url, HTTP_PROXY=url, no_proxy="", NO_PROXY="")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1")
    guide = subprocess.Popen([os.path.join(prefix, "bin", "velmora")], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    try:
        check(VersionProxy.asked.wait(HANG_GUARD), "the installed guide never opened the demo town")
        guide.send_signal(signal.SIGTERM)
        out, _ = guide.communicate(timeout=HANG_GUARD)
    finally:
        if guide.poll() is None:
            guide.kill()
            out, _ = guide.communicate()
        proxy.shutdown()
    check(guide.returncode == 0, f"the installed guide ended with {guide.returncode}:\n{out.decode(errors='replace')}")
    data = os.path.join(env["XDG_DATA_HOME"], "velMORA")
    saved = sorted(os.listdir(data)) if os.path.isdir(data) else []
    check("Options.xml" in saved, f"the guide saved no options: {saved}")
    check(any(n != "Options.xml" and n.endswith(".xml") for n in saved),
          f"the guide saved no settings of the open town: {saved}")


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as root:
        prefix = os.path.join(root, "prefix")
        r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                           timeout=HANG_GUARD)
        if not check(r.returncode == 0, f"cmake --install failed:\n{r.stdout}{r.stderr}"):
            return report()
        check_layout(prefix)
        run_installed(prefix, root)
    return report()


def report():
    for f in FAILURES:
        print("FAIL:", f)
    print("install checks hold" if not FAILURES else f"{len(FAILURES)} install checks fail")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
