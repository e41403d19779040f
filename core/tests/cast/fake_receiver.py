"""A fake Cast receiver for the tests: TLS on 127.0.0.1 (Python's ssl module, the certificate
and key given on the command line), the Cast framing written by hand, scripted line by line.

  fake_receiver.py CERT KEY

Reads one JSON command a line on standard input and answers one JSON line for each:
  {"op":"listen","handshake_delay":S,"rcvbuf":N,"read_frames":N}
        -> {"port":P}: one connection at a time; with read_frames it stops reading after N frames
  {"op":"auto", ...}    answers of its own from now on (each key optional):
        "launch": PAYLOAD   RECEIVER_STATUS text sent for a LAUNCH
        "load": [PAYLOAD]   MEDIA_STATUS texts sent for a LOAD, in order
        "poll": PAYLOAD     sent for every GET_STATUS
        "pong": true        a PONG for every PING                     -> {"ok":true}
  {"op":"connected","timeout":S}           -> {"ok":true} once a handshake is done | {"timeout":true}
  {"op":"wait","count":N,"timeout":S}      -> {"frames":[...]} once N frames came ("timeout":true
                                              when they didn't)
  {"op":"frames"}                          -> {"frames":[...]}: every frame so far
  {"op":"send","messages":[{"src","dst","ns","payload"}],"split":K,"gap":S}
        -> {"ok":true}: the messages framed into one write, or into K writes S seconds apart
  {"op":"raw","hex":H}                     -> {"ok":true}: bytes as they are
  {"op":"stop_reading"}                    -> {"ok":true}: the connection is no longer read
  {"op":"close"}                           -> {"ok":true}: the connection is closed
  {"op":"closed","timeout":S}              -> {"ok":true} once the sender closed | {"timeout":true}
A frame is {"t": time.monotonic(), "src", "dst", "ns", "payload"} with the payload as sent.
"""
import json
import socket
import ssl
import sys
import threading
import time

cert, key = sys.argv[1], sys.argv[2]
lock = threading.Condition()
frames = []
auto = {}
state = {"conn": None, "connected": False, "closed": False, "reading": True}
# One TLS call at a time on the connection: reads wait at most 50 ms, so writes get their turn.
io_lock = threading.Lock()


def varint(n):
    out = b""
    while n >= 0x80:
        out += bytes([(n & 0x7F) | 0x80])
        n >>= 7
    return out + bytes([n])


def field(number, data):
    return bytes([number * 8 + 2]) + varint(len(data)) + data


def frame(src, dst, ns, payload):
    record = (b"\x08\x00" + field(2, src.encode()) + field(3, dst.encode()) +
              field(4, ns.encode()) + b"\x28\x00" + field(6, payload.encode()))
    return len(record).to_bytes(4, "big") + record


def parse(record):
    out, at = {}, 0
    names = {2: "src", 3: "dst", 4: "ns", 6: "payload"}
    while at < len(record):
        key = record[at]
        at += 1
        if key % 8 == 0:
            while record[at] & 0x80:
                at += 1
            at += 1
        elif key % 8 == 2:
            n, shift = 0, 0
            while True:
                b = record[at]
                at += 1
                n |= (b & 0x7F) << shift
                shift += 7
                if not b & 0x80:
                    break
            if key // 8 in names:
                out[names[key // 8]] = record[at:at + n].decode("utf-8", "replace")
            at += n
        else:
            return None
    return out


def write(data):
    conn = state["conn"]
    if conn is not None:
        try:
            with io_lock:
                conn.settimeout(10)
                conn.sendall(data)
                conn.settimeout(0.05)
        except OSError:
            pass


def answer(f):
    try:
        p = json.loads(f.get("payload", ""))
    except ValueError:
        return
    kind = p.get("type") if isinstance(p, dict) else None
    src = f.get("dst", "receiver-0")
    replies = []
    if kind == "LAUNCH" and auto.get("launch"):
        replies.append((src, "urn:x-cast:com.google.cast.receiver", auto["launch"]))
    elif kind == "LOAD":
        for text in auto.get("load", []):
            replies.append((src, "urn:x-cast:com.google.cast.media", text))
    elif kind == "GET_STATUS" and auto.get("poll"):
        replies.append((src, "urn:x-cast:com.google.cast.media", auto["poll"]))
    elif kind == "PING" and auto.get("pong"):
        replies.append(("receiver-0", "urn:x-cast:com.google.cast.tp.heartbeat", '{"type":"PONG"}'))
    for s, ns, text in replies:
        write(frame(s, "sender-0", ns, text))


def serve(listener, delay):
    while True:
        try:
            raw, _ = listener.accept()
        except OSError:
            return
        if delay:
            time.sleep(delay)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        try:
            conn = ctx.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            raw.close()
            continue
        conn.settimeout(0.05)
        with lock:
            state.update(conn=conn, connected=True, closed=False, reading=True)
            lock.notify_all()
        buffer = b""
        while True:
            with lock:
                while not state["reading"] and state["conn"] is conn:
                    lock.wait()
                if state["conn"] is not conn:
                    break
            try:
                with io_lock:
                    data = conn.recv(65536)
            except socket.timeout:
                continue
            except (ssl.SSLError, OSError):
                data = b""
            if not data:
                with lock:
                    state["closed"] = True
                    lock.notify_all()
                break
            buffer += data
            while len(buffer) >= 4:
                n = int.from_bytes(buffer[:4], "big")
                if len(buffer) < n + 4:
                    break
                record, buffer = buffer[4:n + 4], buffer[n + 4:]
                f = parse(record)
                if f is None:
                    continue
                f["t"] = time.monotonic()
                with lock:
                    frames.append(f)
                    if state.get("read_frames") and len(frames) >= state["read_frames"]:
                        state["reading"] = False
                    lock.notify_all()
                answer(f)


def wait_for(pred, timeout):
    end = time.monotonic() + timeout
    with lock:
        while not pred():
            left = end - time.monotonic()
            if left <= 0:
                return False
            lock.wait(left)
    return True


def handle(cmd):
    op = cmd["op"]
    if op == "listen":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if cmd.get("rcvbuf"):
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, cmd["rcvbuf"])
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        state["read_frames"] = cmd.get("read_frames", 0)
        threading.Thread(target=serve, args=(listener, cmd.get("handshake_delay", 0)),
                         daemon=True).start()
        return {"port": listener.getsockname()[1]}
    if op == "auto":
        auto.update({k: v for k, v in cmd.items() if k != "op"})
        return {"ok": True}
    if op == "connected":
        ok = wait_for(lambda: state["connected"], cmd.get("timeout", 5))
        return {"ok": True} if ok else {"timeout": True}
    if op == "wait":
        ok = wait_for(lambda: len(frames) >= cmd["count"], cmd.get("timeout", 5))
        with lock:
            out = {"frames": list(frames)}
        if not ok:
            out["timeout"] = True
        return out
    if op == "frames":
        with lock:
            return {"frames": list(frames)}
    if op == "send":
        data = b"".join(frame(m.get("src", "receiver-0"), m.get("dst", "sender-0"), m["ns"],
                              m["payload"]) for m in cmd["messages"])
        pieces = max(1, cmd.get("split", 1))
        size = -(-len(data) // pieces)
        for i in range(pieces):
            write(data[i * size:(i + 1) * size])
            if i + 1 < pieces:
                time.sleep(cmd.get("gap", 0.3))
        return {"ok": True}
    if op == "raw":
        write(bytes.fromhex(cmd["hex"]))
        return {"ok": True}
    if op == "stop_reading":
        with lock:
            state["reading"] = False
        return {"ok": True}
    if op == "close":
        with lock:
            conn = state["conn"]
            state["conn"] = None
            lock.notify_all()
        if conn is not None:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
        return {"ok": True}
    if op == "closed":
        ok = wait_for(lambda: state["closed"], cmd.get("timeout", 5))
        return {"ok": True} if ok else {"timeout": True}
    return {"error": "unknown op"}


for line in sys.stdin:
    sys.stdout.write(json.dumps(handle(json.loads(line))) + "\n")
    sys.stdout.flush()
