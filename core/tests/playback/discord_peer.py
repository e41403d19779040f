#!/usr/bin/env python3
"""A stand-in for the Discord client's local IPC: listens on the Unix socket given, answers the
handshake with READY and every command with its nonce, and appends each frame it receives to the
log as one JSON line {"op": op, "body": body}. Runs until killed."""
import json
import os
import socket
import struct
import sys
import threading

path, log_path = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()


def frame(op, body):
    data = json.dumps(body).encode()
    return struct.pack("<II", op, len(data)) + data


def read_exact(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def reply(conn, op, body):
    try:
        conn.sendall(frame(op, body))
    except OSError:
        pass  # the core hung up first; what it sent before is still read


def serve(conn):
    with conn:
        while True:
            try:
                head = read_exact(conn, 8)
            except OSError:
                return
            if head is None:
                return
            op, size = struct.unpack("<II", head)
            body = json.loads(read_exact(conn, size) or b"null")
            with log_lock, open(log_path, "a") as log:
                log.write(json.dumps({"op": op, "body": body}) + "\n")
            if op == 0:
                reply(conn, 1, {"cmd": "DISPATCH", "evt": "READY", "data": {"v": 1}})
            elif op == 1:
                reply(conn, 1, {"cmd": body.get("cmd"), "nonce": body.get("nonce"), "evt": None,
                                "data": None})


if os.path.exists(path):
    os.unlink(path)
# The socket gets its name only once it listens: the test waits for the name, and a connection
# between bind and listen would be refused.
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path + ".new")
server.listen(4)
os.rename(path + ".new", path)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
