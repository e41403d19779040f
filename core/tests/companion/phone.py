"""A phone for the companion tests: drives WebSocket connections to the core as told.

Reads one JSON command a line on standard input and answers one JSON line for each:
  {"op":"open","c":NAME,"port":P}            -> {"ok":true} | {"ok":false,"error":TEXT}
  {"op":"send","c":NAME,"text":TEXT}         -> {"ok":true} | {"ok":false}
  {"op":"recv","c":NAME,"timeout":S}         -> {"msg":TEXT} | {"closed":true} | {"timeout":true}
  {"op":"close","c":NAME}                    -> {"ok":true}
  {"op":"raw","c":NAME,"port":P}             -> {"ok":true}: a TCP peer that never speaks
  {"op":"rawwait","c":NAME,"timeout":S}      -> {"closed":true} | {"timeout":true}
A connection opened with "lazy":true takes at most one message in and then stops reading.
"""
import asyncio
import json
import sys

import websockets

conns = {}
raws = {}


async def handle(cmd):
    op, name = cmd["op"], cmd.get("c")
    if op == "open":
        lazy = cmd.get("lazy", False)
        try:
            ws = await asyncio.wait_for(
                websockets.connect(
                    "ws://127.0.0.1:%d/" % cmd["port"],
                    max_size=None,
                    max_queue=1 if lazy else 4096,
                    read_limit=2**12 if lazy else 2**16,
                    ping_interval=None,
                    close_timeout=2,
                ),
                10,
            )
        except Exception as e:  # the server refused or closed the connection
            return {"ok": False, "error": type(e).__name__}
        conns[name] = ws
        return {"ok": True}
    if op == "send":
        try:
            await conns[name].send(cmd["text"])
            return {"ok": True}
        except Exception:
            return {"ok": False}
    if op == "recv":
        try:
            return {"msg": await asyncio.wait_for(conns[name].recv(), cmd.get("timeout", 5))}
        except asyncio.TimeoutError:
            return {"timeout": True}
        except websockets.ConnectionClosed:
            return {"closed": True}
    if op == "close":
        await conns[name].close()
        return {"ok": True}
    if op == "raw":
        raws[name] = await asyncio.open_connection("127.0.0.1", cmd["port"])
        return {"ok": True}
    if op == "rawwait":
        reader, _ = raws[name]
        try:
            data = await asyncio.wait_for(reader.read(1), cmd.get("timeout", 5))
            return {"closed": True} if not data else {"data": True}
        except asyncio.TimeoutError:
            return {"timeout": True}
        except ConnectionError:
            return {"closed": True}
    return {"error": "unknown op"}


async def main():
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        answer = await handle(json.loads(line))
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


asyncio.run(main())
