// Recognises one WAV through DoubaoASR as the pipeline does (production
// constructor, service URL from QIRAVOX_DOUBAO_URL), for measuring the peak
// memory of a whole-file request without the rest of the job.
//   bench_doubao_memory WAV
#include "providers/doubao/doubao_asr.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_doubao_memory WAV\n";
        return 2;
    }
    try {
        qiravox::DoubaoASR asr({"bench-app", "bench-token"});
        const auto rec = asr.transcribe_file(argv[1], "", "中文(zh)", {}, {}, {});
        const auto& words = rec.word_items;
        std::cout << rec.items.size() << " utterances, " << (words ? words->size() : 0)
                  << " words\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
