#!/usr/bin/env python3
"""Damaged audio files through the headless assistant.

Makes a few small valid mixes (WAV, AIFF and AIFC in several sample sizes,
FLAC, Ogg Vorbis and MP3; the compressed ones through ffmpeg), mutates them
with a seeded generator (bit flips, cuts, inserted and removed bytes, size
fields of chunks and metadata blocks set to 0, to the file's end or past it,
a second format chunk that disagrees with the first, ...), runs
`lt_assistant FILE` on each and counts how each run ended:

  verified  the run ended with a verified master (exit 0)
  refused   the mix was refused with a note (exit 1 and a "Could not ..." note)
  other     anything else (a crash, a time-out, a run without a note, a
            sanitizer's report on standard error)

Refusals are counted by the first words of their reason. Each file is also
decoded by ffmpeg, as a second opinion: the table lists the refusals and
reads whose length differs from what ffmpeg decodes, for reading by hand.

The same --seed and --count make the same files. By hand, not in CI:

  nice fuzz/audio_fuzz.py --assistant build/lt_assistant --out /tmp/fuzz --count 600 --jobs 3
  fuzz/audio_fuzz.py --assistant OTHER/lt_assistant --out /tmp/fuzz-other --reuse /tmp/fuzz

Under a sanitizer build, pass its options in the environment, for example
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1.
"""

import argparse
import collections
import concurrent.futures
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys

RATE = 44100
SECONDS = 6.5


# ---------------------------------------------------------------- the mix

def mix_samples(rate=RATE, seconds=SECONDS):
    """A short stereo mix: a kick on the beat at 120 BPM, a bass line, a
    chord and noisy hats, peaking near -3 dBFS. Plain Python, deterministic."""
    n = int(rate * seconds)
    rng = random.Random(1234)
    left, right = [0.0] * n, [0.0] * n
    beat = rate // 2
    notes = [55.0, 55.0, 65.41, 49.0]
    for i in range(n):
        t = i / rate
        k = i % beat
        kt = k / rate
        kick = math.exp(-kt * 18.0) * math.sin(2 * math.pi * (45.0 * kt + 60.0 * (1 - math.exp(-kt * 30.0)) / 30.0))
        bass = 0.25 * math.sin(2 * math.pi * notes[(i // (2 * beat)) % 4] * t)
        chord = 0.06 * (math.sin(2 * math.pi * 220.0 * t) + math.sin(2 * math.pi * 277.18 * t + 1.0)
                        + math.sin(2 * math.pi * 329.63 * t + 2.0))
        hat = 0.0
        h = (i + beat // 2) % beat
        if h < rate // 20:
            hat = (rng.random() * 2 - 1) * 0.12 * math.exp(-h / rate * 60.0)
        side = 0.03 * math.sin(2 * math.pi * 440.0 * t + 0.5)
        m = 0.45 * kick + bass + chord + hat
        left[i] = m + side
        right[i] = m - side
    return left, right


def quantise(x, bits):
    top = 1 << (bits - 1)
    return max(-top, min(top - 1, int(round(x * top))))


def wav_bytes(left, right, bits=16, container=None, fmt="int", extensible=False, rate=RATE):
    """PCM or float WAV; `bits` valid bits in `container` bytes."""
    container = container or (bits + 7) // 8
    channels = 2
    out = bytearray()
    for a, b in zip(left, right):
        for x in (a, b):
            if fmt == "float":
                out += struct.pack("<f", x)
            else:
                q = quantise(x, bits) << (container * 8 - bits)
                if container == 1:
                    out.append((q + 128) & 0xFF)
                else:
                    out += (q & ((1 << (8 * container)) - 1)).to_bytes(container, "little")
    block = channels * container
    tag = 3 if fmt == "float" else 1
    if extensible:
        fmt_chunk = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block, block, container * 8, 22, bits, 3)
        fmt_chunk += struct.pack("<I", tag) + bytes([0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
    else:
        fmt_chunk = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk
    body += b"data" + struct.pack("<I", len(out)) + bytes(out)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(rate):
    """An IEEE 754 80-bit extended number, as AIFF stores its sample rate."""
    exponent = 16383 + int(math.floor(math.log2(rate)))
    mantissa = int(rate * (1 << (63 - (exponent - 16383))))
    return struct.pack(">HQ", exponent, mantissa)


def aiff_bytes(left, right, bits=16, compression=None, rate=RATE):
    """AIFF (compression None) or AIFC: `bits` valid bits in whole bytes,
    big-endian, or little-endian for "sowt", or float for "fl32"."""
    container = (bits + 7) // 8
    out = bytearray()
    for a, b in zip(left, right):
        for x in (a, b):
            if compression == b"fl32":
                out += struct.pack(">f", x)
            else:
                q = quantise(x, bits) << (container * 8 - bits)
                raw = (q & ((1 << (8 * container)) - 1)).to_bytes(container, "big")
                out += raw[::-1] if compression == b"sowt" else raw
    comm = struct.pack(">hIh", 2, len(left), 32 if compression == b"fl32" else bits) + extended80(rate)
    chunks = b""
    if compression is not None:
        comm += compression + b"\x00\x00"  # empty compression name, padded
        chunks += b"FVER" + struct.pack(">II", 4, 0xA2805140)
    chunks += b"COMM" + struct.pack(">I", len(comm)) + comm
    chunks += b"SSND" + struct.pack(">III", len(out) + 8, 0, 0) + bytes(out)
    kind = b"AIFF" if compression is None else b"AIFC"
    return b"FORM" + struct.pack(">I", len(chunks) + 4) + kind + chunks


def make_seeds(folder):
    """The valid files every mutation starts from, written into folder."""
    os.makedirs(folder, exist_ok=True)
    left, right = mix_samples()
    seeds = {
        "wav16.wav": wav_bytes(left, right, 16),
        "wav24.wav": wav_bytes(left, right, 24),
        "wav20in24x.wav": wav_bytes(left, right, 20, 3, extensible=True),
        "wavf32.wav": wav_bytes(left, right, 32, fmt="float"),
        "wav8.wav": wav_bytes(left, right, 8),
        "aiff16.aiff": aiff_bytes(left, right, 16),
        "aiff24.aiff": aiff_bytes(left, right, 24),
        "aiff20in24.aiff": aiff_bytes(left, right, 20),
        "aiff12in16.aiff": aiff_bytes(left, right, 12),
        "aifc-sowt16.aifc": aiff_bytes(left, right, 16, b"sowt"),
        "aifc-none20.aifc": aiff_bytes(left, right, 20, b"NONE"),
        "aifc-fl32.aifc": aiff_bytes(left, right, 32, b"fl32"),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    source = os.path.join(folder, "wav16.wav")
    source24 = os.path.join(folder, "wav24.wav")
    encodes = [
        ("flac16.flac", source, ["-c:a", "flac"]),
        ("flac24.flac", source24, ["-c:a", "flac", "-sample_fmt", "s32"]),
        ("ogg.ogg", source, ["-c:a", "libvorbis", "-q:a", "4"]),
        ("mp3.mp3", source, ["-c:a", "libmp3lame", "-b:a", "192k"]),
    ]
    for name, src, codec in encodes:
        target = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-i", src,
                        "-map_metadata", "-1"] + codec + ["-fflags", "+bitexact", target], check=True)
    return sorted(os.listdir(folder))


# ---------------------------------------------------------------- structure

def chunks_of(data, order):
    """(offset, id, size) of each top-level chunk of a RIFF ("<") or an AIFF or
    AIFC (">") file."""
    out, pos = [], 12
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack_from(order + "I", data, pos + 4)[0]
        out.append((pos, cid, size))
        pos += 8 + size + (size & 1)
    return out


def flac_blocks(data):
    """(offset, type, length) of each metadata block, and where the frames start."""
    out, pos = [], 4
    while pos + 4 <= len(data):
        head = data[pos]
        length = int.from_bytes(data[pos + 1:pos + 4], "big")
        out.append((pos, head & 0x7F, length))
        pos += 4 + length
        if head & 0x80:
            break
    return out, pos


# ---------------------------------------------------------------- mutations

def flip_bits(data, rng, start, end, count):
    end = max(start + 1, min(end, len(data)))
    for _ in range(count):
        i = rng.randrange(start, end)
        data[i] ^= 1 << rng.randrange(8)
    return "flip %d bits in %d..%d" % (count, start, end)


def size_value(rng, old, room):
    """A size field's new value: 0, all ones, past the end, a little off, or random."""
    return rng.choice([0, 0xFFFFFFFF, old + room + rng.randrange(1, 1 << 20), max(0, old - rng.randrange(1, 64)),
                       old + rng.randrange(1, 64), rng.randrange(1 << 32)]) & 0xFFFFFFFF


def set_chunk_size(data, rng, picks, order):
    """One of the chunks picked gets a new size field; says which."""
    pos, cid, size = rng.choice(picks)
    value = size_value(rng, size, len(data) - pos - 8 - size)
    struct.pack_into(order + "I", data, pos + 4, value)
    return "%s size %d (was %d)" % (cid.decode("latin-1"), value, size)


def mutate(name, seed_data, rng):
    """One mutation of a seed file; returns (bytes, what was done)."""
    data = bytearray(seed_data)
    kind = name.rsplit(".", 1)[1]
    head = 512
    generic = ["flip_head", "flip_body", "cut", "insert", "remove", "zero_run", "overwrite_head"]
    special = []
    if kind == "wav":
        special = ["riff_size", "chunk_size", "data_size", "second_fmt", "fmt_field", "junk_chunk"]
    elif kind in ("aiff", "aifc"):
        special = ["form_size", "chunk_size", "comm_field", "ssnd_field", "second_comm"]
    elif kind == "flac":
        special = ["block_length", "streaminfo_field", "flip_frames", "flip_frames", "zero_frames"]
    choice = rng.choice(generic + special * 2)
    n = len(data)

    if choice == "flip_head":
        return data, flip_bits(data, rng, 0, head, rng.randint(1, 8))
    if choice == "flip_body":
        return data, flip_bits(data, rng, head, n, rng.randint(1, 64))
    if choice == "cut":
        at = rng.randrange(8, n)
        return data[:at], "cut at %d of %d" % (at, n)
    if choice == "insert":
        at = rng.randrange(0, n)
        extra = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
        return data[:at] + extra + data[at:], "insert %d bytes at %d" % (len(extra), at)
    if choice == "remove":
        at = rng.randrange(0, n)
        count = rng.randint(1, 64)
        return data[:at] + data[at + count:], "remove %d bytes at %d" % (count, at)
    if choice == "zero_run":
        at = rng.randrange(0, n)
        count = rng.randint(1, 4096)
        data[at:at + count] = bytes(len(data[at:at + count]))
        return data, "zero %d bytes at %d" % (count, at)
    if choice == "overwrite_head":
        at = rng.randrange(0, min(head, n - 4))
        value = rng.choice([0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, rng.randrange(1 << 32)])
        struct.pack_into("<I", data, at, value)
        return data, "write %08x at %d" % (value, at)

    if kind == "wav":
        chunks = chunks_of(data, "<")
        if choice == "riff_size":
            value = size_value(rng, struct.unpack_from("<I", data, 4)[0], 0)
            struct.pack_into("<I", data, 4, value)
            return data, "RIFF size %d" % value
        if choice in ("chunk_size", "data_size"):
            picks = [c for c in chunks if choice == "chunk_size" or c[1] == b"data"]
            return data, set_chunk_size(data, rng, picks, "<")
        if choice == "second_fmt":
            pos, cid, size = next(c for c in chunks if c[1] == b"fmt ")
            body = bytearray(data[pos + 8:pos + 8 + size])
            field = rng.choice(["tag", "bits", "rate", "channels", "same"])
            if field == "tag":
                struct.pack_into("<H", body, 0, rng.choice([2, 0x55, 0x1234, 3, 1]))
            elif field == "bits":
                struct.pack_into("<H", body, 14, rng.choice([8, 12, 20, 24, 32]))
            elif field == "rate":
                struct.pack_into("<I", body, 4, rng.choice([32, 22050, 96000, 1000000]))
            elif field == "channels":
                struct.pack_into("<H", body, 2, rng.choice([1, 3, 6]))
            second = b"fmt " + struct.pack("<I", len(body)) + bytes(body)
            before = rng.random() < 0.5
            at = pos if before else pos + 8 + size
            out = data[:at] + second + data[at:]
            struct.pack_into("<I", out, 4, len(out) - 8)
            return out, "second fmt chunk (%s) %s the first" % (field, "before" if before else "after")
        if choice == "fmt_field":
            pos, cid, size = next(c for c in chunks if c[1] == b"fmt ")
            off, width = rng.choice([(0, 2), (2, 2), (4, 4), (8, 4), (12, 2), (14, 2)])
            value = rng.choice([0, 1, 0xFFFF, rng.randrange(1 << 16)]) if width == 2 else \
                rng.choice([0, 7999, 8000, 384001, 0xFFFFFFFF, rng.randrange(1 << 32)])
            struct.pack_into("<H" if width == 2 else "<I", data, pos + 8 + off, value)
            return data, "fmt field at %d set to %d" % (off, value)
        if choice == "junk_chunk":
            pos, cid, size = next(c for c in chunks if c[1] == b"data")
            claim = rng.choice([0, 12, 0xFFFFFFFF, 1 << 30])
            junk = rng.choice([b"LIST", b"JUNK", b"bext", b"\x00\x00\x00\x00"]) + struct.pack("<I", claim) + bytes(12)
            out = data[:pos] + junk + data[pos:]
            return out, "%r chunk claiming %d before the data" % (junk[:4], claim)

    if kind in ("aiff", "aifc"):
        chunks = chunks_of(data, ">")
        if choice == "form_size":
            value = size_value(rng, struct.unpack_from(">I", data, 4)[0], 0)
            struct.pack_into(">I", data, 4, value)
            return data, "FORM size %d" % value
        if choice == "chunk_size":
            return data, set_chunk_size(data, rng, chunks, ">")
        if choice == "comm_field":
            pos, cid, size = next(c for c in chunks if c[1] == b"COMM")
            field = rng.choice(["channels", "frames", "bits", "rate", "compression"])
            b = pos + 8
            if field == "channels":
                struct.pack_into(">H", data, b, rng.choice([0, 1, 3, 0xFFFF]))
            elif field == "frames":
                struct.pack_into(">I", data, b + 2, rng.choice([0, 1, 0xFFFFFFFF, rng.randrange(1 << 32)]))
            elif field == "bits":
                struct.pack_into(">H", data, b + 6, rng.choice([0, 1, 4, 12, 18, 20, 24, 33, 64, 0xFFFF]))
            elif field == "rate":
                data[b + 8:b + 18] = extended80(rng.choice([32.0, 7999.0, 8000.0, 22050.0, 96000.0, 384001.0, 1e9]))
            elif size > 18:
                data[b + 18:b + 22] = rng.choice([b"ulaw", b"ima4", b"fl64", b"raw ", b"in24", b"XXXX"])
            return data, "COMM %s changed" % field
        if choice == "ssnd_field":
            pos, cid, size = next(c for c in chunks if c[1] == b"SSND")
            value = rng.choice([1, 8, 1000, 0xFFFFFFF0, rng.randrange(1 << 32)])
            struct.pack_into(">I", data, pos + 8 + rng.choice([0, 4]), value)
            return data, "SSND offset or block size %d" % value
        if choice == "second_comm":
            pos, cid, size = next(c for c in chunks if c[1] == b"COMM")
            body = bytearray(data[pos + 8:pos + 8 + size])
            struct.pack_into(">H", body, 6, rng.choice([8, 12, 16, 24, 32]))
            second = b"COMM" + struct.pack(">I", len(body)) + bytes(body)
            out = data[:pos + 8 + size] + second + data[pos + 8 + size:]
            struct.pack_into(">I", out, 4, len(out) - 8)
            return out, "second COMM chunk"

    if kind == "flac":
        blocks, frames = flac_blocks(data)
        if choice == "block_length":
            pos, btype, length = rng.choice(blocks)
            value = rng.choice([0, 1, length - 1, length + 1, 0xFFFFFF, rng.randrange(1 << 24)]) & 0xFFFFFF
            data[pos + 1:pos + 4] = value.to_bytes(3, "big")
            return data, "metadata block %d length %d (was %d)" % (btype, value, length)
        if choice == "streaminfo_field":
            # 18 bytes in: rate (20 bits), channels (3), bits (5), total samples (36).
            at = 8 + rng.choice([0, 2, 10, 11, 12, 13, 14, 15, 16, 17])
            data[at] = rng.randrange(256)
            return data, "STREAMINFO byte %d set" % at
        if choice == "flip_frames":
            return data, flip_bits(data, rng, frames, n, rng.randint(1, 16))
        if choice == "zero_frames":
            at = rng.randrange(frames, n)
            count = rng.randint(16, 8192)
            data[at:at + count] = bytes(len(data[at:at + count]))
            return data, "zero %d frame bytes at %d" % (count, at)

    return data, flip_bits(data, rng, 0, n, 1)


def generate(out, count, seed):
    seeds_dir = os.path.join(out, "seeds")
    names = make_seeds(seeds_dir)
    seeds = {name: open(os.path.join(seeds_dir, name), "rb").read() for name in names}
    by_format = collections.defaultdict(list)
    for name in names:
        by_format[{"aifc": "aiff"}.get(name.rsplit(".", 1)[1], name.rsplit(".", 1)[1])].append(name)
    formats = sorted(by_format)
    files_dir = os.path.join(out, "files")
    os.makedirs(files_dir, exist_ok=True)
    rows = []
    for i in range(count):
        rng = random.Random("%d/%d" % (seed, i))
        fmt = formats[i % len(formats)]
        name = rng.choice(by_format[fmt])
        data, what = mutate(name, seeds[name], rng)
        target = "%04d-%s" % (i, name)
        with open(os.path.join(files_dir, target), "wb") as f:
            f.write(bytes(data))
        rows.append((target, name, what))
    with open(os.path.join(out, "files.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")
    return rows


# ---------------------------------------------------------------- running

def ffmpeg_seconds(path):
    """Seconds of audio ffmpeg decodes from the file (None when it decodes nothing)."""
    try:
        run = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-v", "error", "-i", path, "-map", "0:a:0",
                              "-f", "s16le", "-ac", "1", "-ar", "8000", "-"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    samples = len(run.stdout) // 2
    return samples / 8000.0 if samples > 0 else None


def run_one(assistant, files_dir, reports_dir, name, timeout):
    path = os.path.join(files_dir, name)
    report = os.path.join(reports_dir, name + ".txt")
    try:
        run = subprocess.run([assistant, path, "--report", report, "--timeout", str(timeout)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout + 60)
        code = run.returncode
        err = run.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        code, err = "hang", ""
    lines = open(report, encoding="utf-8", errors="replace").read().splitlines() if os.path.exists(report) else []
    fields = {}
    notes = []
    for line in lines:
        key, _, value = line.partition(" ")
        if key == "note":
            notes.append(value)
        else:
            fields.setdefault(key, value)
    prefix = re.compile(r"^Could not (read|measure) .*?: ")
    refusal = next((n for n in notes if prefix.match(n)), None)
    sanitizer = next((l for l in err.splitlines() if "runtime error:" in l or "ERROR: AddressSanitizer" in l
                      or "ERROR: LeakSanitizer" in l), None)
    if sanitizer is not None:
        outcome = "other"
    elif code == 0 and fields.get("verified") == "1":
        outcome = "verified"
    elif code == 1 and refusal is not None:
        outcome = "refused"
    else:
        outcome = "other"
    reason = prefix.sub("", refusal).rstrip(".") if refusal else ""
    if outcome == "other":
        reason = "exit %s %s" % (code, (sanitizer or (err.strip().splitlines() or [""])[-1])[:160])
    return {
        "name": name,
        "outcome": outcome,
        "reason": reason,
        "read_note": fields.get("read_note", ""),
        "duration": fields.get("duration_s", ""),
        "ffmpeg": ffmpeg_seconds(path),
    }


def first_words(reason):
    """A refusal's first words, numbers as N: its kind."""
    words = re.sub(r"[0-9][0-9.,]*", "N", reason).split()
    return " ".join(words[:5])


def summarise(rows, out):
    lines = []
    count = collections.Counter(r["outcome"] for r in rows)
    lines.append("files %d  verified %d  refused %d  other %d" % (len(rows), count["verified"], count["refused"],
                                                                 count["other"]))
    by_format = collections.defaultdict(collections.Counter)
    for r in rows:
        by_format[r["name"].split("-", 1)[1].rsplit(".", 1)[1]][r["outcome"]] += 1
    for fmt in sorted(by_format):
        c = by_format[fmt]
        lines.append("  %-5s files %3d  verified %3d  refused %3d  other %d" % (fmt, sum(c.values()), c["verified"],
                                                                            c["refused"], c["other"]))
    lines.append("")
    lines.append("refusals by their first words:")
    kinds = collections.Counter(first_words(r["reason"]) for r in rows if r["outcome"] == "refused")
    for kind, n in kinds.most_common():
        lines.append("  %4d  %s" % (n, kind))
    others = [r for r in rows if r["outcome"] == "other"]
    if others:
        lines.append("")
        lines.append("other endings:")
        for r in others:
            lines.append("  %s  %s" % (r["name"], r["reason"]))
    lines.append("")
    lines.append("read notes of verified files beyond the file's name:")
    notes = collections.Counter()
    for r in rows:
        if r["outcome"] == "verified":
            rest = r["read_note"].split(". ", 1)[1] if ". " in r["read_note"] else ""
            if rest:
                notes[first_words(rest)] += 1
    for kind, n in notes.most_common():
        lines.append("  %4d  %s" % (n, kind))
    lines.append("")
    lines.append("against ffmpeg (seconds it decodes; by hand: ffmpeg may decode damage as sound):")
    for r in rows:
        f = r["ffmpeg"]
        if r["outcome"] == "refused" and f is not None and f >= 3.0:
            lines.append("  refused, ffmpeg %.2f s: %s: %s" % (f, r["name"], r["reason"]))
        elif r["outcome"] == "verified" and f is not None and r["duration"] and abs(float(r["duration"]) - f) > 0.25:
            lines.append("  read %s s, ffmpeg %.2f s: %s: %s" % (r["duration"], f, r["name"], r["read_note"]))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write(text)
    return text


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--assistant", required=True, help="the lt_assistant binary to run")
    p.add_argument("--out", required=True, help="folder for the files, the reports and the table")
    p.add_argument("--count", type=int, default=600)
    p.add_argument("--seed", type=int, default=20260167)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--timeout", type=int, default=120, help="seconds lt_assistant may take for one file")
    p.add_argument("--reuse", help="run on the files of an earlier --out folder instead of making new ones")
    p.add_argument("--only", help="run only the files whose names match this regular expression")
    args = p.parse_args()

    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    if args.reuse:
        files_dir = os.path.join(os.path.abspath(args.reuse), "files")
        names = sorted(os.listdir(files_dir))
    else:
        generate(out, args.count, args.seed)
        files_dir = os.path.join(out, "files")
        names = sorted(os.listdir(files_dir))
    if args.only:
        names = [n for n in names if re.search(args.only, n)]
    reports_dir = os.path.join(out, "reports")
    shutil.rmtree(reports_dir, ignore_errors=True)
    os.makedirs(reports_dir)
    assistant = os.path.abspath(args.assistant)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        rows = list(pool.map(lambda n: run_one(assistant, files_dir, reports_dir, n, args.timeout), names))
    with open(os.path.join(out, "results.tsv"), "w") as f:
        f.write("file\toutcome\treason\tread_note\tduration_s\tffmpeg_s\n")
        for r in rows:
            f.write("\t".join([r["name"], r["outcome"], r["reason"], r["read_note"], r["duration"],
                               "" if r["ffmpeg"] is None else "%.3f" % r["ffmpeg"]]) + "\n")
    sys.stdout.write(summarise(rows, out))


if __name__ == "__main__":
    main()
