#!/usr/bin/env python3
"""Writes a bench_align case: a transcript of N Chinese characters with
natural (Zipf) character frequencies, split into subtitle lines, and a
recognition of the same speech with about 5 % of its characters changed,
dropped or inserted, timed word by word.

    make_align_case.py N OUT.json [--seed S] [--error-rate R]
"""
import argparse
import json
import random

ALPHABET_SIZE = 3000
CJK_FIRST = 0x4E00


def zipf_sampler(rng):
    alphabet = [chr(CJK_FIRST + k) for k in range(ALPHABET_SIZE)]
    rng.shuffle(alphabet)
    weights = [1.0 / rank for rank in range(1, ALPHABET_SIZE + 1)]
    return lambda k: rng.choices(alphabet, weights=weights, k=k)


def transcript_lines(n, draw, rng):
    chars = draw(n)
    lines, pos = [], 0
    while pos < n:
        size = rng.randint(6, 22)
        line = "".join(chars[pos:pos + size])
        if rng.random() < 0.3 and len(line) > 4:
            cut = rng.randint(2, len(line) - 2)
            line = line[:cut] + "，" + line[cut:]
        if rng.random() < 0.5:
            line += rng.choice("。！？")
        lines.append(line)
        pos += size
    return lines, chars


def recognise(chars, draw, rng, error_rate):
    out = []
    for c in chars:
        r = rng.random()
        if r >= error_rate:
            out.append(c)
        elif r < error_rate / 3:
            out.append(draw(1)[0])
        elif r < 2 * error_rate / 3:
            continue
        else:
            out.append(c)
            out.append(draw(1)[0])
    return out


def timed_words(chars, rng):
    words, utterances, t, pos = [], [], 0.3, 0
    utt_start, utt_text = t, ""
    while pos < len(chars):
        size = min(rng.randint(1, 4), len(chars) - pos)
        text = "".join(chars[pos:pos + size])
        length = sum(rng.uniform(0.18, 0.3) for _ in text)
        words.append([round(t, 3), round(t + length, 3), text])
        utt_text += text
        t += length
        pos += size
        if rng.random() < 0.12 or pos == len(chars):
            utterances.append([round(utt_start, 3), round(t, 3), utt_text])
            t += rng.uniform(0.3, 1.0)
            utt_start, utt_text = t, ""
        else:
            t += rng.uniform(0.0, 0.08)
    return words, utterances, t


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("chars", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--error-rate", type=float, default=0.05)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    draw = zipf_sampler(rng)
    lines, chars = transcript_lines(args.chars, draw, rng)
    words, utterances, end = timed_words(recognise(chars, draw, rng, args.error_rate), rng)
    case = {"words": words, "utterances": utterances, "lines": lines,
            "duration": round(end + 1.5, 3)}
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(case, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
