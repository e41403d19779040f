"""The four store tools as the PC-games tests meet them (legendary, gogdl, nile, aurelia).

Each downloaded fake is a few lines that put this folder on sys.path and call main(tool). A run
appends one JSON line to $FAKE_CALL_LOG (its tool, argv, working folder and tool environment),
then follows $FAKE_SCENARIO, a JSON object whose keys are the run's arguments joined by blanks
(after gogdl's "--auth-config-path <file>"), each with any of:
  "stdout"/"stderr": lines to print ("\\r" inside a line rewrites it, as progress does),
  "sleep": seconds before ending, "hang": wait until killed, "worker": start a child that keeps
  the pipes open and sleeps, "exit": the exit code, "write": {path: text} written (folders made),
  "game": a game started and left running (below), "fds": its open descriptors
  (/proc/self/fd) into the call log as {"tool", "fds"}, "endless": that many MiB of "A" printed
  with no line break, "chatter": a line every 0.1 s until killed.
Without a scenario entry a run answers what the tool documents for its command.

The sign-ins: legendary and gogdl "auth --code <code>" sign in (user.json, auth.json) unless the
code is "refused" (legendary's "ERROR: Logging in failed", gogdl's {"error": true}); nile's page
answers are numbered per call ("verifier-2" on the second page) and "register" prints the
misspelt "Succesfully registered a device"; aurelia "login" reads the password from its input
with --password-stdin, asks for an email guard code and reads it (both into the call log as
"stdin"), then succeeds with the user name as account; "login --qr" goes through its four
progress lines to a result.

The installs: legendary install/update/repair, gogdl download/update/repair and nile
install/update/verify print progress ticks every 0.1 s, each tick three CR-ended lines
("Progress: 45.67% …, ETA: 00:02:03", "Downloaded: 512.00 MiB", "Download\t- 12.50 MiB/s";
legendary's on its error output, as its log is), then record the game as installed (legendary's
and nile's installed.json; gogdl's "download" writes <base>/<folder name>/goggame-<id>.info, an
executable unins000.exe and some bytes, the folder name from its "info" answer with only its last
part used). aurelia's install/update/verify print {"event": "progress", …} lines and then
{"ok": true, "error": null}. The scenario key "<tool> <verb> <id>" (aurelia's resume:
"aurelia install resume <id>") changes a run: "lines" ticks, "interval" seconds, "error" an
"ERROR: …" line on the error output, "exit", "hang" after the ticks, "worker", "answer" (aurelia's
last line), "logging": the ticks go through Python's logging, as legendary's log does, never
ending (a logging handler passes over the broken pipe of a core that has gone, so the tool
carries on), with its pid in the call log as {"tool", "installer"}. The size answers: legendary "info", nile "install --info --json", gogdl "info" (de-DE
and en-GB with "*" parts) and aurelia's "install … --dry-run" through the daemon. A scenario
entry's "answer" is printed as one JSON line.

A "game" is a python3 child on the null device in the launcher's session and group: {"seconds":
how long it runs (600), "own_group": it moves to a group of its own, "window": {"title",
"geometry"} a Tk window that names its pid (_NET_WM_PID), "python": an interpreter with Tk}; its
pid goes into the call log as {"tool", "game"}. The daemon starts the game of "daemon play <id>"
as its own child.

aurelia's "daemon" writes daemon.info with its pid in $AURELIA_CONFIG_DIR and answers requests
on the Unix socket $AURELIA_DAEMON_SOCKET; a client run with no daemon prints an error answer.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import time

TOOL_ENV = ("LEGENDARY_CONFIG_PATH", "NILE_CONFIG_PATH", "AURELIA_CONFIG_DIR",
            "AURELIA_DAEMON_SOCKET", "AURELIA_NO_SPAWN", "PYTHONUNBUFFERED", "PYTHONIOENCODING")


def log_call(tool, argv):
    path = os.environ.get("FAKE_CALL_LOG")
    if not path:
        return
    env = {name: os.environ[name] for name in TOOL_ENV if name in os.environ}
    with open(path, "a", encoding="utf-8") as log:
        log.write(json.dumps({"tool": tool, "argv": argv, "cwd": os.getcwd(), "env": env}) + "\n")


def scenario(key):
    path = os.environ.get("FAKE_SCENARIO")
    if not path or not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return json.load(f).get(key)


def write_files(files):
    for path, text in files.items():
        folder = os.path.dirname(path)
        if folder:
            os.makedirs(folder, exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


GAME = """
import json, os, subprocess, sys, time
seconds, window = float(sys.argv[1]), json.loads(sys.argv[2])
if not window:
    time.sleep(seconds)
    sys.exit(0)
import tkinter
root = tkinter.Tk()
root.title(window.get("title", "game"))
root.geometry(window.get("geometry", "300x200+1400+100"))
root.deiconify()
root.update()
# Tk doesn't say whose window it is; the window manager's client is Tk's wrapper, the parent of
# the toplevel's own window.
tree = subprocess.run(["xwininfo", "-tree", "-id", str(root.winfo_id())], capture_output=True,
                      text=True).stdout
wrapper = tree.split("Parent window id: ")[1].split()[0]
subprocess.run(["xprop", "-id", wrapper, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
                str(os.getpid())])
root.after(int(seconds * 1000), root.destroy)
root.mainloop()
"""


def start_game(tool, game):
    python = game.get("python", sys.executable)
    child = subprocess.Popen(
        [python, "-c", GAME, str(game.get("seconds", 600)), json.dumps(game.get("window", {}))],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=os.setpgrp if game.get("own_group") else None)
    path = os.environ.get("FAKE_CALL_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"tool": tool, "game": child.pid}) + "\n")


def worker_and_hang(step):
    if step.get("chatter"):
        while True:
            print("still listing…", flush=True)
            time.sleep(0.1)
    if step.get("worker"):
        # Inherits stdout and stderr, so the pipes stay open while it lives.
        subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"])
    if step.get("hang"):
        while True:
            time.sleep(1)


def log_entry(entry):
    path = os.environ.get("FAKE_CALL_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


def endless_line(mib):
    piece = b"A" * (1 << 20)
    for _ in range(mib):
        sys.stdout.buffer.write(piece)
    sys.stdout.buffer.flush()


def play(step, tool=""):
    if step.get("fds"):
        # The listing's own descriptor is closed again once it returns.
        fds = [fd for fd in os.listdir("/proc/self/fd") if os.path.exists("/proc/self/fd/" + fd)]
        log_entry({"tool": tool, "fds": sorted(int(fd) for fd in fds)})
    write_files(step.get("write", {}))
    if "endless" in step:
        endless_line(step["endless"])
    if "game" in step:
        start_game(tool, step["game"])
    if "answer" in step:
        print(json.dumps(step["answer"]))
    for line in step.get("stdout", []):
        sys.stdout.write(line + ("" if line.endswith("\r") else "\n"))
    for line in step.get("stderr", []):
        sys.stderr.write(line + "\n")
    sys.stdout.flush()
    sys.stderr.flush()
    worker_and_hang(step)
    time.sleep(step.get("sleep", 0))
    return step.get("exit", 0)


def answer(value):
    print(json.dumps(value))
    return 0


def daemon():
    config = os.environ["AURELIA_CONFIG_DIR"]
    path = os.environ["AURELIA_DAEMON_SOCKET"]
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    # The games it starts are reaped when they end.
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    with open(os.path.join(config, "daemon.info"), "w", encoding="utf-8") as f:
        json.dump({"pid": os.getpid(), "socket": path}, f)
    while True:
        client, _ = server.accept()
        with client:
            request = json.loads(client.makefile().readline())
            step = scenario("daemon " + " ".join(request)) or {}
            if "game" in step:
                start_game("aurelia-daemon", step["game"])
            reply = step.get("answer", default_daemon_answer(request))
            client.sendall((json.dumps(reply) + "\n").encode())


def log_stdin(tool, what):
    path = os.environ.get("FAKE_CALL_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"tool": tool, "stdin": what}) + "\n")


def event_line(**members):
    print(json.dumps(members), flush=True)


def aurelia_login(argv):
    if "--qr" in argv:
        event_line(event="qr_challenge", url="https://s.team/q/1/2")
        event_line(event="qr_scanned")
        event_line(event="awaiting_confirmation", message="Confirm on your phone")
        return answer({"event": "result", "ok": True, "account": "qr_player"})
    user = argv[argv.index("-u") + 1] if "-u" in argv else ""
    if "--password-stdin" in argv:
        log_stdin("aurelia", {"password": sys.stdin.readline().rstrip("\n")})
    event_line(event="guard_required", type="email")
    log_stdin("aurelia", {"guard": sys.stdin.readline().rstrip("\n")})
    return answer({"event": "result", "ok": True, "account": user})


def aurelia(argv):
    if argv[:1] == ["daemon"]:
        return daemon()
    if argv[:1] == ["login"]:
        return aurelia_login(argv)
    request = [a for a in argv if a != "--json"]
    try:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(os.environ["AURELIA_DAEMON_SOCKET"])
    except OSError:
        return answer({"error": True, "message": "The Steam service isn't running.",
                       "hint": "Start it with 'aurelia daemon'."})
    with client:
        client.sendall((json.dumps(request) + "\n").encode())
        print(client.makefile().readline().strip())
    return 0


def next_page(config):
    counter = os.path.join(config, "pages")
    number = int(open(counter).read()) + 1 if os.path.exists(counter) else 1
    os.makedirs(config, exist_ok=True)
    with open(counter, "w") as f:
        f.write(str(number))
    return number


def sign_in(tool, argv, auth_file):
    code = argv[2]
    if tool == "legendary":
        if code == "refused":
            sys.stderr.write("[cli] ERROR: Logging in failed with the exchange code\n")
            return 1
        config = os.environ["LEGENDARY_CONFIG_PATH"]
        write_files({os.path.join(config, "user.json"): json.dumps({"displayName": " Epic Player "})})
        sys.stderr.write("[cli] INFO: Successfully logged in as \"Epic Player\"\n")
        return 0
    # gogdl
    if code == "refused":
        write_files({auth_file: "{\"half"})
        return answer({"error": True})
    write_files({auth_file: json.dumps({"access_token": "gog-token", "user_id": "4242"})})
    return answer({"access_token": "gog-token", "user_id": "4242", "error": False})


def nile(argv):
    config = os.path.join(os.environ["NILE_CONFIG_PATH"], "nile")
    if argv == ["auth", "--login", "--non-interactive"]:
        n = next_page(config)
        return answer({"url": "https://amazon.example/page/%d" % n,
                       "code_verifier": "verifier-%d" % n, "serial": "serial-%d" % n,
                       "client_id": "client-%d" % n})
    if argv[:1] == ["register"]:
        write_files({os.path.join(config, "current_user.json"): json.dumps({"name": "Amazon Player"})})
        sys.stderr.write("[AUTH] INFO: Succesfully registered a device\n")
        return 0
    if argv[:2] == ["list-updates", "--json"]:
        return answer([])
    return 0


def default_daemon_answer(request):
    if request[:1] == ["install"] and "--dry-run" in request:
        return {"total_bytes": 5000, "size_on_disk": 7000}
    return {"ok": True, "request": request}


def gog_info_answer(game):
    step = scenario("gogdl info %s --os windows" % game) or {}
    if "answer" in step:
        return step["answer"]
    return {"languages": ["de-DE", "en-GB"], "folder_name": "Game %s" % game,
            "versionName": "1.0.2",
            "size": {"*": {"download_size": 100, "disk_size": 200},
                     "de-DE": {"download_size": 50, "disk_size": 60},
                     "en-GB": {"download_size": 20, "disk_size": 30}}}


def size_answer(tool, argv):
    if tool == "legendary" and argv[:1] == ["info"] and "--json" in argv:
        return answer({"game": {"app_name": argv[1]},
                       "manifest": {"download_size": 1000, "disk_size": 2000}})
    if tool == "nile" and argv[:3] == ["install", "--info", "--json"]:
        return answer({"download_size": 1000})
    if tool == "gogdl" and argv[:1] == ["info"]:
        return answer(gog_info_answer(argv[1]))
    return None


INSTALL_VERBS = {"legendary": ("install", "update", "repair"),
                 "gogdl": ("download", "update", "repair"),
                 "nile": ("install", "update", "verify"),
                 "aurelia": ("install", "update", "verify")}


def install_job(tool, argv):
    """(verb, game id) of an install-like run, or None."""
    if not argv or argv[0] not in INSTALL_VERBS[tool] or "--info" in argv or "--dry-run" in argv:
        return None
    if tool == "aurelia":
        if argv[1:2] in (["pause"], ["stop"]):
            return None
        if argv[1:2] == ["resume"]:
            return "install resume", argv[2]
        return argv[0], argv[1]
    if tool == "nile":
        return argv[0], argv[-1]
    return argv[0], argv[1]


def option(argv, name):
    return argv[argv.index(name) + 1] if name in argv else None


def record_install(tool, verb, game, argv):
    if tool == "legendary":
        path = os.path.join(os.environ["LEGENDARY_CONFIG_PATH"], "installed.json")
        installed = json.load(open(path)) if os.path.exists(path) else {}
        base = option(argv, "--base-path") or "/games"
        entry = installed.get(game, {"app_name": game, "install_path": os.path.join(base, game),
                                     "platform": "Windows"})
        entry["version"] = "2"
        installed[game] = entry
        write_files({path: json.dumps(installed)})
    elif tool == "nile":
        path = os.path.join(os.environ["NILE_CONFIG_PATH"], "nile", "installed.json")
        installed = json.load(open(path)) if os.path.exists(path) else []
        if not any(e.get("id") == game for e in installed):
            base = option(argv, "--base-path") or "/games"
            installed.append({"id": game, "path": os.path.join(base, game), "version": "2"})
        write_files({path: json.dumps(installed)})
    elif tool == "gogdl" and verb == "download":
        name = gog_info_answer(game).get("folder_name") or game
        folder = os.path.join(option(argv, "--path"), os.path.basename(name.replace("\\", "/")))
        write_files({os.path.join(folder, "goggame-%s.info" % game): json.dumps({"gameId": game}),
                     os.path.join(folder, "data.bin"): "x" * 1000})
        uninstaller = os.path.join(folder, "unins000.exe")
        write_files({uninstaller: "#!/bin/sh\nexit 0\n"})
        os.chmod(uninstaller, 0o755)


def text_tick(out, k, lines):
    percent = 100.0 * k / lines
    out.write("[DLManager] INFO: = Progress: %.2f%% (%d/%d), Running for 00:00:%02d, "
              "ETA: 00:00:%02d\r" % (percent, k, lines, k, lines - k))
    out.write("[DLManager] INFO:  - Downloaded: 512.00 MiB, Written: 600.00 MiB\r")
    out.write("[DLManager] INFO:  + Download\t- 12.50 MiB/s (raw) / 20.00 MiB/s (decompressed)\r")
    out.flush()


def logged_install(tool):
    import logging
    log_entry({"tool": tool, "installer": os.getpid()})
    logging.basicConfig(stream=sys.stderr, level=logging.INFO,
                        format="[%(name)s] %(levelname)s: %(message)s")
    logger = logging.getLogger("DLManager")
    k = 0
    while True:
        k += 1
        logger.info("= Progress: %.2f%% (%d/1000), Running for 00:00:01, ETA: 00:02:03", k / 10.0, k)
        time.sleep(0.1)


def install_run(tool, verb, game, argv):
    step = scenario("%s %s %s" % (tool, verb, game)) or {}
    if step.get("logging"):
        return logged_install(tool)
    lines = step.get("lines", 3)
    out = sys.stderr if tool == "legendary" else sys.stdout
    for k in range(1, lines + 1):
        if tool == "aurelia":
            event_line(event="progress", percent=100.0 * k / lines, bytes_downloaded=k * 1048576,
                       total_bytes=lines * 1048576, speed_bps=2097152, eta_seconds=lines - k)
        else:
            text_tick(out, k, lines)
        time.sleep(step.get("interval", 0.1))
    if "error" in step:
        sys.stderr.write("[cli] ERROR: %s\n" % step["error"])
        sys.stderr.flush()
    worker_and_hang(step)
    code = step.get("exit", 0)
    if tool == "aurelia":
        print(json.dumps(step.get("answer", {"ok": True, "error": None})), flush=True)
    elif code == 0 and "error" not in step:
        record_install(tool, verb, game, argv)
    return code


def default_run(tool, argv, auth_file=None):
    job = install_job(tool, argv)
    if job:
        return install_run(tool, job[0], job[1], argv)
    sizes = size_answer(tool, argv)
    if sizes is not None:
        return sizes
    if tool == "aurelia":
        return aurelia(argv)
    if tool in ("legendary", "gogdl") and argv[:2] == ["auth", "--code"] and len(argv) > 2:
        return sign_in(tool, argv, auth_file)
    if tool == "nile":
        return nile(argv)
    if tool == "gogdl" and argv == ["auth"]:
        return answer({"access_token": "gog-token", "user_id": "4242", "expires_in": 3600})
    return 0


def main(tool):
    argv = sys.argv[1:]
    log_call(tool, argv)
    auth_file = None
    if tool == "gogdl" and argv[:1] == ["--auth-config-path"]:
        auth_file = argv[1]
        argv = argv[2:]
    step = scenario(tool + " " + " ".join(argv))
    if step is not None:
        sys.exit(play(step, tool))
    sys.exit(default_run(tool, argv, auth_file))
