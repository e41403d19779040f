"""A multicast DNS peer for the tests (python3-zeroconf): registers services and browses as told.

Run it with /usr/bin/python3 (Debian's python3-zeroconf). Reads one JSON command a line on
standard input and answers one JSON line for each:
  {"op":"register","type":T,"name":LABEL,"server":HOST,"port":P,"addresses":[TEXT...],
   "txt":[[KEY,VALUE_HEX]...],"delay":S}       -> {"ok":true} once registered (at once with a
                                                 delay: it is registered S seconds later)
  {"op":"browse","type":T}                     -> {"ok":true}; records Added and Removed
  {"op":"wait","event":E,"name":FULL,"timeout":S} -> {"ok":true} | {"timeout":true}
  {"op":"events"}                              -> {"events":[[E,FULL]...]} in the order seen
  {"op":"resolve","type":T,"name":FULL,"timeout":S}
      -> {"server":HOST,"port":P,"addresses":[TEXT...],"txt":[STRING...]} | {"missing":true}
  {"op":"resolve_times","type":T,"count":N,"timeout":S}
      -> {"times":[S...]}: a fresh zeroconf's browse; from its start, when each of the first N
         instances browsed was resolved, in order
  {"op":"quit"}                                -> {"ok":true}, then it ends
TXT values are given in hex so that any bytes can be sent; the TXT of a resolution is its
strings in order, as text with bytes that aren't UTF-8 replaced.
"""
import asyncio
import json
import socket
import sys
import time

from zeroconf import IPVersion, ServiceStateChange
from zeroconf.asyncio import AsyncServiceBrowser, AsyncServiceInfo, AsyncZeroconf

azc = None
events = []
browsers = []


def packed(text):
    family = socket.AF_INET6 if ":" in text else socket.AF_INET
    return socket.inet_pton(family, text)


def txt_bytes(pairs):
    out = b""
    for key, value_hex in pairs:
        item = key.encode() + (b"=" + bytes.fromhex(value_hex) if value_hex is not None else b"")
        out += bytes([len(item)]) + item
    return out


def txt_strings(raw):
    out, at = [], 0
    while at < len(raw):
        n = raw[at]
        out.append(raw[at + 1 : at + 1 + n].decode("utf-8", "replace"))
        at += 1 + n
    return out


def on_change(zeroconf, service_type, name, state_change):
    if state_change is ServiceStateChange.Added:
        events.append(["Added", name])
    elif state_change is ServiceStateChange.Removed:
        events.append(["Removed", name])


async def register(cmd):
    info = AsyncServiceInfo(
        cmd["type"],
        cmd["name"] + "." + cmd["type"],
        port=cmd["port"],
        properties=txt_bytes(cmd.get("txt", [])),
        server=cmd["server"],
        addresses=[packed(a) for a in cmd["addresses"]],
    )
    await (await azc.async_register_service(info))


async def resolve_times(cmd):
    # A zeroconf of its own, so that nothing an earlier browse learnt is in its cache.
    fresh = AsyncZeroconf(ip_version=IPVersion.V4Only)
    found = []
    times = []
    done = asyncio.Event()
    start = time.monotonic()

    async def resolve(name):
        info = AsyncServiceInfo(cmd["type"], name)
        if await info.async_request(fresh.zeroconf, cmd.get("timeout", 10) * 1000):
            times.append(time.monotonic() - start)
            if len(times) >= cmd["count"]:
                done.set()

    def seen(zeroconf, service_type, name, state_change):
        if state_change is ServiceStateChange.Added and name not in found:
            found.append(name)
            asyncio.ensure_future(resolve(name))

    browser = AsyncServiceBrowser(fresh.zeroconf, [cmd["type"]], handlers=[seen])
    try:
        await asyncio.wait_for(done.wait(), cmd.get("timeout", 10))
    except asyncio.TimeoutError:
        pass
    await browser.async_cancel()
    await fresh.async_close()
    return {"times": sorted(times)}


async def handle(cmd):
    op = cmd["op"]
    if op == "register":
        if cmd.get("delay"):
            async def later():
                await asyncio.sleep(cmd["delay"])
                await register(cmd)

            asyncio.ensure_future(later())
        else:
            await register(cmd)
        return {"ok": True}
    if op == "browse":
        browsers.append(AsyncServiceBrowser(azc.zeroconf, [cmd["type"]], handlers=[on_change]))
        return {"ok": True}
    if op == "wait":
        deadline = time.monotonic() + cmd.get("timeout", 10)
        while time.monotonic() < deadline:
            if [cmd["event"], cmd["name"]] in events:
                return {"ok": True}
            await asyncio.sleep(0.02)
        return {"timeout": True}
    if op == "events":
        return {"events": events}
    if op == "resolve":
        info = AsyncServiceInfo(cmd["type"], cmd["name"])
        if not await info.async_request(azc.zeroconf, cmd.get("timeout", 5) * 1000):
            return {"missing": True}
        return {
            "server": info.server,
            "port": info.port,
            "addresses": info.parsed_addresses(),
            "txt": txt_strings(info.text or b""),
        }
    if op == "resolve_times":
        return await resolve_times(cmd)
    if op == "quit":
        return {"ok": True}
    return {"error": "unknown op"}


async def main():
    global azc
    azc = AsyncZeroconf(ip_version=IPVersion.All)
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        cmd = json.loads(line)
        answer = await handle(cmd)
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()
        if cmd["op"] == "quit":
            break
    for b in browsers:
        await b.async_cancel()
    await azc.async_close()


asyncio.run(main())
