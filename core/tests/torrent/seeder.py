"""The seeding peer of the torrent tests: makes the media with ffmpeg, makes torrents of them with
libtorrent, seeds them on 127.0.0.1 (no DHT, LSD, UPnP or NAT-PMP) behind a tracker of its own,
prints one JSON line describing them and runs until its parent goes; then it removes FOLDER.

usage: seeder.py FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import time

import libtorrent as lt

import tracker


def make_video(path, seconds):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=duration=%d:size=320x240:rate=25" % seconds, "-c:v", "mpeg4",
                    "-q:v", "5", path], check=True)


def make_torrent(root, name, piece_size, out):
    fs = lt.file_storage()
    lt.add_files(fs, os.path.join(root, name))
    ct = lt.create_torrent(fs, piece_size, flags=lt.create_torrent.v1_only)
    lt.set_piece_hashes(ct, root)
    data = lt.bencode(ct.generate())
    with open(out, "wb") as f:
        f.write(data)
    info = lt.torrent_info(out)
    return info, [info.files().file_path(i) for i in range(info.num_files())]


def quiet_session():
    return lt.session({
        "enable_dht": False, "enable_lsd": False, "enable_upnp": False, "enable_natpmp": False,
        "listen_interfaces": "127.0.0.1:0", "allow_multiple_connections_per_ip": True,
        "alert_mask": 0,
    })


def main():
    parent = os.getppid()  # before anything slow, so a parent gone early is seen as gone
    folder = os.path.abspath(sys.argv[1])
    data = os.path.join(folder, "data")
    os.makedirs(os.path.join(data, "Show"), exist_ok=True)
    os.makedirs(os.path.join(data, "Lonely"), exist_ok=True)
    make_video(os.path.join(data, "movie.mkv"), 6)
    make_video(os.path.join(data, "Show", "Show.S01E05.mkv"), 2)
    make_video(os.path.join(data, "Show", "Show.S01E06.mkv"), 3)
    with open(os.path.join(data, "Show", "sample.txt"), "w") as f:
        f.write("a sample\n")
    # Six files nobody seeds: a torrent the tests add with its metadata, to watch a reader wait.
    for i in range(6):
        with open(os.path.join(data, "Lonely", "part%d.mkv" % i), "wb") as f:
            f.write(os.urandom(64 * 1024 * (i + 1)))
    # Served at 64 KiB/s: a download that lasts half a minute, to watch its peer in the stats.
    with open(os.path.join(data, "slow.bin"), "wb") as f:
        f.write(os.urandom(2 << 20))

    movie, _ = make_torrent(data, "movie.mkv", 16 * 1024, os.path.join(folder, "movie.torrent"))
    pack, pack_files = make_torrent(data, "Show", 16 * 1024, os.path.join(folder, "pack.torrent"))
    lonely, lonely_files = make_torrent(data, "Lonely", 16 * 1024,
                                        os.path.join(folder, "lonely.torrent"))
    slow, _ = make_torrent(data, "slow.bin", 16 * 1024, os.path.join(folder, "slow.torrent"))

    ses = quiet_session()
    for info in (movie, pack):
        ses.add_torrent({"ti": info, "save_path": data,
                         "flags": lt.torrent_flags.seed_mode})
    ses.add_torrent({"ti": slow, "save_path": data,
                     "flags": lt.torrent_flags.seed_mode}).set_upload_limit(64 * 1024)
    port = ses.listen_port()
    url = tracker.serve([("127.0.0.1", port)])
    print(json.dumps({
        "tracker": url,
        "data": data,
        "movie": {"hash": str(movie.info_hash()), "file": "movie.mkv"},
        "pack": {"hash": str(pack.info_hash()), "files": pack_files},
        "lonely": {"hash": str(lonely.info_hash()), "files": lonely_files,
                   "torrent": os.path.join(folder, "lonely.torrent")},
        "slow": {"hash": str(slow.info_hash()), "file": "slow.bin"},
    }), flush=True)
    while os.getppid() == parent:
        time.sleep(0.3)
    # The parent removes the folder when it exits normally; this covers a parent that was killed.
    del ses
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
