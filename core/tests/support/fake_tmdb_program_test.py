"""The fake TMDB program: canned answers from a file, TMDB's 404 for the rest, ends when its
input closes."""
import json
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as answer:
            return answer.status, json.load(answer)
    except urllib.error.HTTPError as failed:
        return failed.code, json.load(failed)


def main():
    with tempfile.TemporaryDirectory() as root:
        answers = os.path.join(root, "answers.json")
        with open(answers, "w") as out:
            json.dump({"/configuration": {"images": {}},
                       "/movie/1": {"status": 401, "body": {"status_message": "no"}}}, out)
        fake = subprocess.Popen([sys.argv[1], "--answers", answers], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        api = fake.stdout.readline().strip()
        assert api.startswith("http://127.0.0.1:") and api.endswith("/3"), api
        assert get(api + "/configuration?api_key=k") == (200, {"images": {}})
        assert get(api + "/movie/1") == (401, {"status_message": "no"})
        status, body = get(api + "/tv/2")
        assert status == 404 and "status_message" in body, (status, body)
        fake.stdin.close()
        assert fake.wait(timeout=10) == 0
    print("ok")


if __name__ == "__main__":
    main()
