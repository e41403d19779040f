#!/usr/bin/python3
"""The real-device side of the pad walk: a TV remote's consumer-control node and a game pad,
made with python3-evdev through /dev/uinput, pressed on request.

Prints "ready" once both devices exist, then reads lines "<device> <code name>" from stdin
("remote KEY_DOWN", "pad BTN_SOUTH", "pad HAT_UP") and taps that key or hat direction: a press, 60 ms, a release. Ends, and
the devices go, when stdin closes. Needs write access to /dev/uinput."""
import sys
import time

from evdev import AbsInfo, UInput
from evdev import ecodes as e

# A "Smart TV Remote": the keys a consumer-control node of a TV remote sends, on USB so the
# core's registration keeps it (a bus of neither USB nor Bluetooth is ignored).
REMOTE_KEYS = [e.KEY_UP, e.KEY_DOWN, e.KEY_LEFT, e.KEY_RIGHT, e.KEY_SELECT, e.KEY_BACK,
               e.KEY_HOMEPAGE, e.KEY_MENU, e.KEY_PLAYPAUSE, e.KEY_VOLUMEUP]
# An Xbox-style pad as the kernel's xpad driver shows one, which SDL maps on its own.
PAD_KEYS = [e.BTN_SOUTH, e.BTN_EAST, e.BTN_NORTH, e.BTN_WEST, e.BTN_TL, e.BTN_TR,
            e.BTN_SELECT, e.BTN_START, e.BTN_MODE, e.BTN_THUMBL, e.BTN_THUMBR]
STICK = AbsInfo(value=0, min=-32768, max=32767, fuzz=16, flat=128, resolution=0)
TRIGGER = AbsInfo(value=0, min=0, max=255, fuzz=0, flat=0, resolution=0)
HAT_RANGE = AbsInfo(value=0, min=-1, max=1, fuzz=0, flat=0, resolution=0)
# The pad's D-pad is its hat, as xpad reports it: a name for each way it is pushed.
HAT = {"HAT_UP": (e.ABS_HAT0Y, -1), "HAT_DOWN": (e.ABS_HAT0Y, 1),
       "HAT_LEFT": (e.ABS_HAT0X, -1), "HAT_RIGHT": (e.ABS_HAT0X, 1)}


def main():
    remote = UInput({e.EV_KEY: REMOTE_KEYS}, name="Smart TV Remote", bustype=e.BUS_USB,
                    vendor=0x1234, product=0x5678)
    pad = UInput({e.EV_KEY: PAD_KEYS,
                  e.EV_ABS: [(e.ABS_X, STICK), (e.ABS_Y, STICK), (e.ABS_RX, STICK),
                             (e.ABS_RY, STICK), (e.ABS_Z, TRIGGER), (e.ABS_RZ, TRIGGER),
                             (e.ABS_HAT0X, HAT_RANGE), (e.ABS_HAT0Y, HAT_RANGE)]},
                 name="Microsoft X-Box 360 pad", bustype=e.BUS_USB, vendor=0x045e,
                 product=0x028e, version=0x0114)
    devices = {"remote": remote, "pad": pad}
    print("ready", flush=True)
    for line in sys.stdin:
        which, _, name = line.strip().partition(" ")
        device = devices.get(which)
        if device is None:
            continue
        if name in HAT:
            axis, value = HAT[name]
            device.write(e.EV_ABS, axis, value)
            device.syn()
            time.sleep(0.06)
            device.write(e.EV_ABS, axis, 0)
        elif name in e.ecodes:
            device.write(e.EV_KEY, e.ecodes[name], 1)
            device.syn()
            time.sleep(0.06)
            device.write(e.EV_KEY, e.ecodes[name], 0)
        else:
            continue
        device.syn()
        print("tapped " + line.strip(), flush=True)
    remote.close()
    pad.close()


if __name__ == "__main__":
    main()
