"""Idle connections for the stream server's tests: opens them, never speaks, and opens a new one
a short while after each is closed, until told to stop.

Reads one JSON command a line on standard input and answers one JSON line for each:
  {"op":"flood","port":P,"n":N}  -> {"ok":true}: N connections opened (the server may already
                                    have closed some)
  {"op":"stats"}                 -> {"open":O,"closed":C}
  {"op":"stop"}                  -> {"ok":true}: every connection closed
"""
import asyncio
import json
import resource
import sys

soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

state = {"open": 0, "closed": 0, "stop": False}
tasks = []


async def hold(port, first):
    while not state["stop"]:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.1)
            continue
        state["open"] += 1
        if first is not None:
            first.set_result(True)
            first = None
        try:
            while await reader.read(4096):
                pass
        except OSError:
            pass
        state["open"] -= 1
        state["closed"] += 1
        writer.close()
        await asyncio.sleep(0.5)  # then again, as an attacker would


async def handle(cmd):
    if cmd["op"] == "flood":
        loop = asyncio.get_running_loop()
        firsts = []
        for _ in range(cmd["n"]):
            first = loop.create_future()
            firsts.append(first)
            tasks.append(asyncio.create_task(hold(cmd["port"], first)))
        await asyncio.gather(*firsts)
        return {"ok": True}
    if cmd["op"] == "stats":
        return {"open": state["open"], "closed": state["closed"]}
    if cmd["op"] == "stop":
        state["stop"] = True
        for t in tasks:
            t.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        return {"ok": True}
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
