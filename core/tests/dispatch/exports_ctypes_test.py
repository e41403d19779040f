#!/usr/bin/env python3
"""Loads libvantrel_core.so from outside C++, as a foreign caller would, and checks a few replies
and that the library exports exactly its seven functions."""
import ctypes
import os
import queue
import re
import subprocess
import sys
import tempfile

EXPORTS = {"vt_register_poster", "vt_init", "vt_call", "vt_remote_start", "vt_remote_input",
           "vt_remote_device_change", "vt_remote_appcommand"}


class Message(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("text", ctypes.c_char_p)]


POSTER = ctypes.CFUNCTYPE(ctypes.c_bool, ctypes.c_int64, ctypes.POINTER(Message))


def keep_web_local():
    """Points every web address of the core (the table in endpoints.cpp) at a closed loopback
    port, so the started core's start-up update check and any other request stay here."""
    with open(os.environ["VT_ENDPOINTS_SOURCE"], encoding="utf-8") as source:
        names = re.findall(r'\{S::\w+, "(\w+)"', source.read())
    assert names, "no web addresses found"
    for name in names:
        os.environ["VANTREL_ENDPOINT_" + name] = "http://127.0.0.1:1"


def main():
    lib_path = os.path.join(os.environ["VT_STAGE_DIR"], "libvantrel_core.so")
    symbols = subprocess.run(["nm", "-D", "--defined-only", lib_path], check=True,
                             capture_output=True, text=True).stdout.split()
    exported = {s for s in symbols[2::3]}
    assert exported == EXPORTS, f"exports: {sorted(exported)}"

    keep_web_local()
    core = ctypes.CDLL(lib_path)
    core.vt_register_poster.argtypes = [POSTER]
    core.vt_init.argtypes = [ctypes.c_int64, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    core.vt_call.argtypes = [ctypes.c_int64, ctypes.c_char_p, ctypes.c_char_p]

    replies = queue.Queue()

    def post(port, message):
        replies.put((port, message.contents.kind, message.contents.text.decode("utf-8")))
        return True

    poster = POSTER(post)  # kept alive for the whole run
    core.vt_register_poster(poster)
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as root:
        core.vt_init(11, os.path.join(root, "data").encode(), os.path.join(root, "cache").encode(),
                     b"0.3.12")
        checks = [
            (1, b"meta.Find", b"{}", '{"t":"r","id":1,"ok":false,"e":"unknown method meta.Find"}'),
            (-5, b"", b"not json", '{"t":"r","id":-5,"ok":false,"e":"unknown method "}'),
            (2, "café.x".encode(), None, '{"t":"r","id":2,"ok":false,"e":"unknown method café.x"}'),
        ]
        for request, name, args, expected in checks:
            core.vt_call(request, name, args)
            while True:  # the started core also posts state events; the reply is what we want
                port, kind, text = replies.get(timeout=5)
                if text.startswith('{"t":"r"'):
                    break
            assert (port, kind) == (11, 1), (port, kind)
            assert text == expected, f"{text!r} != {expected!r}"
    # The core's threads go on posting state events; stop them calling into Python before exit.
    core.vt_register_poster(POSTER())
    print("ok")
    return 0


if __name__ == "__main__":
    code = main()
    sys.stdout.flush()
    # A core thread may still be inside the old poster, waiting for the interpreter lock. At a
    # normal exit Python ends such threads with pthread_exit, whose unwinding through the core's
    # frames aborts the process; leaving without finalising the interpreter avoids that.
    os._exit(code)
