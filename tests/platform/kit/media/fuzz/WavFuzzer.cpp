// WAV files of received voice messages, from bytes: a file that reads has a
// playable format and whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/kit/media/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto wav = kit::WavFile::parse(std::span<const uint8_t>(data, size));
    if (!wav) return 0;
    if (wav->channels < 1 || wav->channels > kit::WavFile::kMaxChannels || wav->rate < 1 ||
        wav->rate > kit::WavFile::kMaxRate || wav->samples.size() % size_t(wav->channels) != 0 ||
        wav->samples.size() * 2 > size)
        std::abort();
    return 0;
}
