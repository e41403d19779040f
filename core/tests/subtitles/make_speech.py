#!/usr/bin/env python3
"""Speech at known times for the subtitle sync's tests: espeak-ng sentences, their silence cut,
placed by sox after pauses that never repeat in a pattern (or after PAUSES, a comma-separated
cycle of seconds: the steady rhythm of a lesson or a narration), over quiet pink noise, 16 kHz
mono 16-bit. With "varied", a narration's sentences, from one word to twenty, at one rate, none
said twice within three minutes; with "one", the lines at one rate, a round of them said again and
again; with "same", one sentence said again and again at one rate. Writes <folder>/speech.wav (LENGTH seconds, 180 by default) and
<folder>/sentences.txt, one "start end" line of seconds per sentence.

make_speech.py FOLDER [LENGTH [PAUSES [varied|one|same]]]"""
import os
import subprocess
import sys
import wave

LINES = [
    "The lighthouse keeper climbed the stairs before dawn.",
    "Nobody had seen the ship since Tuesday.",
    "Bring the lantern and the long rope.",
    "She counted the waves until she lost track.",
    "It is colder here than anywhere in the valley.",
    "We should have left when the bells rang.",
    "The map was wrong about the river.",
    "Listen, the engine is running again.",
    "Three letters arrived, none of them signed.",
    "He kept the key in his left boot.",
    "Tomorrow the market opens at six.",
    "I never trusted that clock on the tower.",
    "Put the kettle on, we have guests.",
    "The storm broke the old fence.",
]
# A narrator's sentences: short and long in no order, so that the same pause after each puts their
# starts at no rhythm.
VARIED = [
    "Morning came slowly to the harbour.",
    "Gulls.",
    "The fishermen had already left, their boats low in the water and their nets piled high on the decks behind them.",
    "Nobody spoke.",
    "A single bell rang out across the square.",
    "Old Marta opened the shutters of the bakery and looked up at the grey sky for a long time before she went back inside.",
    "Rain, perhaps.",
    "Or worse.",
    "Down by the pier a boy was mending a net.",
    "He had been there since four, working by the light of a lamp that his father had bought in the city many years ago.",
    "The tide turned.",
    "Somewhere a dog barked twice and then was quiet.",
    "By nine the first boats were back.",
    "Empty.",
    "The men climbed out without a word and tied their ropes and walked up the hill together, heads down against the wind.",
    "Marta watched them pass.",
    "She had seen mornings like this before, in the hard winter when the whole village went hungry.",
    "Not again, she said.",
    "The priest came out of the church.",
    "He lifted a hand.",
    "Nobody answered him, and after a while he turned and went back through the heavy door and closed it behind him.",
    "Noon.",
    "The wind dropped and the sea went flat and silver, as if nothing had ever happened out there at all.",
    "Then the boy saw the sail.",
    "It was far out, beyond the rocks.",
    "Red.",
    "Nobody in the village had a red sail.",
    "He dropped the net and ran up the steps two at a time, shouting for his father, for Marta, for anyone who would listen.",
    "They came.",
    "One by one they stood along the wall and watched the stranger's boat come in on the last of the tide.",
]
PAUSES = [1.3, 0.8, 2.1, 1.6, 0.9, 2.7, 1.1, 1.9, 0.7, 2.4, 1.4]
# Words a minute, one a round of the lines when the pauses keep a steady rhythm: a talk doesn't
# say the same sentences again, so a round must not fit the one before it exactly.
RATES = [165, 150, 180, 140, 172, 158]


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    folder = sys.argv[1]
    length = float(sys.argv[2]) if len(sys.argv) > 2 else 180.0
    pauses = [float(p) for p in sys.argv[3].split(",")] if len(sys.argv) > 3 else PAUSES
    kind = sys.argv[4] if len(sys.argv) > 4 else ""
    lines = {"varied": VARIED, "one": LINES, "same": LINES[:1]}.get(kind, LINES)
    parts, sentences, at = [], [], 2.0
    i = 0
    while True:
        spoken = os.path.join(folder, "spoken%d.wav" % i)
        said = os.path.join(folder, "said%d.wav" % i)
        rate = RATES[i // len(LINES) % len(RATES)] if len(sys.argv) > 3 and not kind else 165
        run("espeak-ng", "-s", str(rate), "-w", spoken, lines[i % len(lines)])
        # The cue spans the sound exactly: a cue a little too wide fits a slightly wrong speed
        # as well as the right one.
        run("sox", spoken, "-r", "16000", said, "silence", "1", "0.01", "1%",
            "reverse", "silence", "1", "0.01", "1%", "reverse")
        with wave.open(said) as w:
            seconds = w.getnframes() / w.getframerate()
        pause = pauses[i % len(pauses)]
        if at + pause + seconds > length - 1:
            break
        padded = os.path.join(folder, "padded%d.wav" % i)
        run("sox", said, padded, "pad", "%.3f" % pause)
        parts.append(padded)
        sentences.append((at + pause, at + pause + seconds))
        at += pause + seconds
        i += 1
    voice = os.path.join(folder, "voice.wav")
    noise = os.path.join(folder, "noise.wav")
    run("sox", *parts, "-r", "16000", "-c", "1", "-b", "16", voice, "pad", "2.0", str(length))
    run("sox", "-n", "-r", "16000", "-c", "1", "-b", "16", noise, "synth", str(length + 4),
        "pinknoise", "vol", "0.02")
    run("sox", "-m", voice, noise, os.path.join(folder, "speech.wav"), "trim", "0", str(length))
    with open(os.path.join(folder, "sentences.txt"), "w") as out:
        for start, end in sentences:
            out.write("%.6f %.6f\n" % (start, end))


if __name__ == "__main__":
    main()
