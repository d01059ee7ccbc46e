#!/usr/bin/env python3
"""Synthesises the sample game's sounds as 16-bit mono WAV files.

make_sounds.py OUT_DIR

The engine loop is 100 Hz with harmonics, a whole number of cycles long, so
it loops without a seam; the bank maps its recorded pitch to 3000 rpm.
"""
import math
import os
import random
import sys
import wave

RATE = 48000


def write(folder, name, samples, rate=RATE):
    path = os.path.join(folder, name)
    frames = bytearray()
    for s in samples:
        v = max(-32767, min(32767, int(round(s * 32767))))
        frames += v.to_bytes(2, "little", signed=True)
    temporary = path + ".tmp"
    with wave.open(temporary, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    os.replace(temporary, path)


def envelope(i, n, attack, release):
    """A linear attack and release in frames, so no tone starts or ends with a click."""
    return min(1.0, i / attack if attack else 1.0, (n - 1 - i) / release if release else 1.0)


def tone(seconds, partials, amplitude, attack=0.005, release=0.02, decay=0.0, rate=RATE):
    n = int(seconds * rate)
    a, r = int(attack * rate), int(release * rate)
    out = []
    for i in range(n):
        t = i / rate
        v = sum(w * math.sin(2 * math.pi * f * t) for f, w in partials)
        out.append(amplitude * v * envelope(i, n, a, r) * math.exp(-decay * t))
    return out


def sequence(notes, amplitude, rate=RATE):
    """(start seconds, length seconds, partials) notes mixed into one sound."""
    end = max(start + length for start, length, _ in notes)
    out = [0.0] * int(end * rate + 1)
    for start, length, partials in notes:
        for k, v in enumerate(tone(length, partials, amplitude, decay=3.0, rate=rate)):
            out[int(start * rate) + k] += v
    return out


def engine():
    # Half a second: 50 cycles of the 100 Hz fundamental, 25 of the 50 Hz rumble.
    n = RATE // 2
    partials = [(50, 0.25), (100, 1.0), (200, 0.5), (300, 0.33), (400, 0.2), (600, 0.1)]
    norm = sum(w for _, w in partials)
    return [0.3 * sum(w * math.sin(2 * math.pi * f * i / RATE) for f, w in partials) / norm for i in range(n)]


def noise_burst(seconds, amplitude, seed, low=0.0):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    out, last = [], 0.0
    for i in range(n):
        last = low * last + (1 - low) * rng.uniform(-1, 1)
        out.append(amplitude * last * envelope(i, n, 48, n // 2))
    return out


def music(rate=24000):
    # Two seconds of a soft arpeggio; every note ends before the loop point.
    notes = []
    for bar, root in enumerate([220.0, 174.6, 196.0, 164.8]):
        for k, ratio in enumerate([1.0, 1.25, 1.5, 2.0]):
            notes.append((bar * 0.5 + k * 0.125, 0.12, [(root * ratio, 1.0), (root * ratio * 2, 0.3)]))
    out = sequence(notes, 0.12, rate)
    return (out + [0.0] * (2 * rate))[: 2 * rate]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(folder, "engine.wav", engine())
    write(folder, "countdown.wav", tone(0.2, [(880, 1.0)], 0.6))
    write(folder, "racestarted.wav", tone(0.6, [(1760, 1.0), (880, 0.3)], 0.6, release=0.1))
    write(folder, "checkpoint.wav", sequence([(0.0, 0.2, [(660, 1.0)]), (0.12, 0.3, [(990, 1.0)])], 0.5))
    chime = [(k * 0.15, 0.6, [(f, 1.0), (2 * f, 0.2)]) for k, f in enumerate([523.3, 659.3, 784.0, 1046.5])]
    write(folder, "finishline.wav", sequence(chime, 0.45))
    write(folder, "success.wav", sequence([(k * 0.2, 0.5, [(f, 1.0)]) for k, f in enumerate([440, 554.4, 659.3])], 0.45))
    write(folder, "fail.wav", sequence([(0.0, 0.5, [(392, 1.0)]), (0.3, 0.7, [(293.7, 1.0)])], 0.45))
    write(folder, "menuconfirm.wav", tone(0.06, [(2000, 1.0)], 0.4, attack=0.001, release=0.03))
    write(folder, "menucancel.wav", tone(0.08, [(1000, 1.0)], 0.4, attack=0.001, release=0.04))
    write(folder, "menuscroll.wav", tone(0.03, [(3000, 1.0)], 0.3, attack=0.001, release=0.015))
    write(folder, "menuvehiclechange.wav", noise_burst(0.25, 0.3, 1, low=0.9))
    write(folder, "boost.wav", noise_burst(0.8, 0.4, 2, low=0.5))
    write(folder, "fusion.wav", noise_burst(1.2, 0.4, 3, low=0.95))
    write(folder, "bump.wav", noise_burst(0.3, 0.5, 4, low=0.98))
    write(folder, "music.wav", music(), rate=24000)


if __name__ == "__main__":
    main()
