"""Eight phones for the companion fan-out benchmark.

Argument: the port, and "token" when each phone must say hello with its token first (the
companion), or nothing (the bare floor server). Phone k's token is k as 48 hex digits, and it
connects from its own loopback address (127.0.0.2 for the first), as phones on a network do: the
companion admits only two unwelcomed connections from one address at a time. Prints
"ready" once every phone is set, then for every broadcast "<index> <monotonic ns>" at the time
the last of the eight phones received it.
"""
import asyncio
import sys
import time

import websockets

PHONES = 8


async def phone(k, port, hello, got, ready):
    ws = await websockets.connect("ws://127.0.0.1:%d/" % port, max_size=None, ping_interval=None,
                                  local_addr=("127.0.0.%d" % (k + 2), 0))
    if hello:
        await ws.send('{"t":"hello","token":"%048x"}' % (k + 1))
        while True:  # the welcome, then the screen
            if '"t":"screen"' in await ws.recv():
                break
    ready.set_result(True) if not ready.done() else None
    async for text in ws:
        index = int(text[5 : text.index(",")])
        got[index] = got.get(index, 0) + 1
        if got[index] == PHONES:
            sys.stdout.write("%d %d\n" % (index, time.monotonic_ns()))
            sys.stdout.flush()


async def main():
    port, hello = int(sys.argv[1]), len(sys.argv) > 2 and sys.argv[2] == "token"
    got = {}
    loop = asyncio.get_running_loop()
    readies = [loop.create_future() for _ in range(PHONES)]
    tasks = [asyncio.create_task(phone(k, port, hello, got, readies[k])) for k in range(PHONES)]
    await asyncio.gather(*readies)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    await asyncio.gather(*tasks, return_exceptions=True)


asyncio.run(main())
