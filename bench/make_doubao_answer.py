#!/usr/bin/env python3
"""Writes a Doubao recognition answer for a recording of SECONDS seconds of
fast speech, in the shape the service documents: one utterance every few
seconds, one word per Chinese character with its blank duration and
confidence, and the whole text again in result.text. Used to size the
answer limit of the HTTP client (bench/measure_answer_limit.sh).
    make_doubao_answer.py SECONDS OUT.json [--ascii]
--ascii writes every Chinese character as a \\u escape, as some JSON
writers do, which doubles the size of the texts."""
import json
import random
import sys

CHARS_PER_SECOND = 6  # fast speech; news reading is about 5
CHARS = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理府研质"

def main():
    seconds = int(sys.argv[1])
    out_path = sys.argv[2]
    ascii_only = "--ascii" in sys.argv[3:]
    rng = random.Random(7)
    utterances, texts = [], []
    t = 0
    while t < seconds * 1000:
        length = rng.randint(8, 24)
        words, text = [], ""
        start = t
        for _ in range(length):
            ch = rng.choice(CHARS)
            dur = 1000 // CHARS_PER_SECOND
            words.append({"blank_duration": 0, "confidence": round(rng.random(), 3),
                          "end_time": t + dur - 20, "start_time": t, "text": ch})
            text += ch
            t += dur
        text += "，"
        utterances.append({"definite": True, "end_time": t, "start_time": start,
                           "text": text, "words": words})
        texts.append(text)
        t += 300
    answer = {"audio_info": {"duration": t},
              "result": {"additions": {"duration": str(t)}, "text": "".join(texts),
                         "utterances": utterances}}
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(answer, f, ensure_ascii=ascii_only, separators=(",", ":"))

main()
