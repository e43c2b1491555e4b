#!/usr/bin/env python3
"""Writes a bench_align case: a transcript split into subtitle lines and a
recognition timed word by word, both drawn from Chinese characters with
natural (Zipf) frequencies.

    make_align_case.py N OUT.json [--shape SHAPE] [--seed S] [--error-rate R]

Shapes (N is the number of characters of the speech):
  natural    the transcript is the speech, the recognition the speech with
             about 5 % of its characters changed, dropped or inserted
  filler     the speech recognised without error but with the filler 嗯
             (absent from the transcript) after every character: 2N
             recognised characters, every common run one character long
  separator  a speech of N/2 characters recognised without error, with "/"
             between the transcript's characters: N transcript characters
  repeated   both texts one repeated character, the recognition 5 % shorter
  unrelated  a recognition drawn independently of the transcript
  longer     the recording covers the middle tenth of the transcript
  shorter    the transcript covers the middle tenth of the recording
"""
import argparse
import json
import random

ALPHABET_SIZE = 3000
CJK_FIRST = 0x4E00
FILLER = "嗯"
SEPARATOR = "/"
REPEATED = "哈"


def zipf_sampler(rng):
    alphabet = [chr(CJK_FIRST + k) for k in range(ALPHABET_SIZE)]
    # The filler stays out of the texts; its stand-in keeps the draws of the
    # other characters as they were.
    alphabet[alphabet.index(FILLER)] = chr(CJK_FIRST + ALPHABET_SIZE)
    rng.shuffle(alphabet)
    weights = [1.0 / rank for rank in range(1, ALPHABET_SIZE + 1)]
    return lambda k: rng.choices(alphabet, weights=weights, k=k)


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


def spoken_text(shape, n, draw):
    if shape == "repeated":
        return [REPEATED] * n
    if shape == "separator":
        return draw(n // 2 + 1)
    return draw(n)


def transcript(shape, spoken):
    if shape == "separator":
        script = [SEPARATOR] * (2 * len(spoken) - 1)
        script[::2] = spoken
        return script
    tenth = slice(len(spoken) * 9 // 20, len(spoken) * 11 // 20)
    return spoken[tenth] if shape == "shorter" else spoken


def recognition(shape, spoken, draw, rng, error_rate):
    if shape == "repeated":
        return spoken[len(spoken) // 20:]
    if shape == "unrelated":
        return draw(len(spoken))
    if shape == "filler":
        return [c for s in spoken for c in (s, FILLER)]
    if shape == "separator":
        return spoken
    if shape == "longer":
        spoken = spoken[len(spoken) * 9 // 20:len(spoken) * 11 // 20]
    return recognise(spoken, draw, rng, error_rate)


def transcript_lines(chars, rng):
    lines, pos = [], 0
    while pos < len(chars):
        size = rng.randint(6, 22)
        line = "".join(chars[pos:pos + size])
        if rng.random() < 0.3 and len(line) > 4:
            cut = rng.randint(2, len(line) - 2)
            line = line[:cut] + "，" + line[cut:]
        if rng.random() < 0.5:
            line += rng.choice("。！？")
        lines.append(line)
        pos += size
    return lines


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


SHAPES = ["natural", "filler", "separator", "repeated", "unrelated", "longer", "shorter"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("chars", type=int)
    parser.add_argument("out")
    parser.add_argument("--shape", choices=SHAPES, default="natural")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--error-rate", type=float, default=0.05)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    draw = zipf_sampler(rng)
    spoken = spoken_text(args.shape, args.chars, draw)
    lines = transcript_lines(transcript(args.shape, spoken), rng)
    heard = recognition(args.shape, spoken, draw, rng, args.error_rate)
    words, utterances, end = timed_words(heard, rng)
    case = {"words": words, "utterances": utterances, "lines": lines,
            "duration": round(end + 1.5, 3)}
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump(case, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
