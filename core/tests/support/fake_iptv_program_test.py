"""The fake IPTV program: the files of a folder under their names, gzip files as such, 404 for
the rest, ends when its input closes."""
import gzip
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as failed:
        return failed.code, b""


def main():
    playlist = b"#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/1.ts\n"
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "list.m3u"), "wb") as out:
            out.write(playlist)
        with open(os.path.join(root, "list.m3u.gz"), "wb") as out:
            out.write(gzip.compress(playlist))
        fake = subprocess.Popen([sys.argv[1], "--dir", root], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        base = fake.stdout.readline().strip()
        assert base.startswith("http://127.0.0.1:"), base
        assert get(base + "/list.m3u?username=u") == (200, playlist)
        status, body = get(base + "/list.m3u.gz")
        assert status == 200 and gzip.decompress(body) == playlist, status
        assert get(base + "/other.m3u")[0] == 404
        fake.stdin.close()
        assert fake.wait(timeout=10) == 0
    print("ok")


if __name__ == "__main__":
    main()
