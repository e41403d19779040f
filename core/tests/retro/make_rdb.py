#!/usr/bin/env python3
"""Writes a libretro game database: "RARCHDB\\0", the metadata offset (8 bytes, big-endian),
the records one MessagePack map after the other, then the metadata map {"count": n}.

    make_rdb.py <out.rdb> <records.json> [--offset N]

The records are a JSON list of objects; JSON reals become MessagePack floats. --offset writes N
as the metadata offset instead of the real one."""
import json
import struct
import sys

import msgpack


def main():
    out, records_file = sys.argv[1], sys.argv[2]
    with open(records_file, encoding="utf-8") as f:
        records = json.load(f)
    body = b"".join(msgpack.packb(r, use_bin_type=True) for r in records)
    offset = 16 + len(body)
    if "--offset" in sys.argv:
        offset = int(sys.argv[sys.argv.index("--offset") + 1])
    with open(out, "wb") as f:
        f.write(b"RARCHDB\0" + struct.pack(">Q", offset) + body)
        f.write(msgpack.packb({"count": len(records)}))


if __name__ == "__main__":
    main()
