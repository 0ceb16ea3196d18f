/*
 * Builds the tone in memory and queues it on an output that open() must have opened; a failed
 * open() can be tried again.
 */
#include "platform/kit/ui/sdl/SdlSound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kit {

namespace {
constexpr int kToneRate = 48000;
}  // namespace

bool SdlSound::open(std::string* error) {
    if (!open_) open_ = output_.open(error);
    return open_;
}

bool SdlSound::playNewMessageTone() {
    if (!open_) return false;
    std::vector<int16_t> samples;
    for (double frequency : {880.0, 1320.0}) {
        const int n = kToneRate * 12 / 100;  // 0.12 s a note
        // The fade covers 480 of a note's 5760 samples at either end: sample 240 has half the full
        // level.
        for (int i = 0; i < n; ++i) {
            // Soft edges, so the notes do not click.
            const double edge = std::min(1.0, std::min(i, n - 1 - i) / (0.01 * kToneRate));
            samples.push_back(int16_t(32767 * 0.25 * edge * std::sin(2 * M_PI * frequency * i / kToneRate)));
        }
    }
    return output_.play(samples, kToneRate);
}

// Counted at the tone's rate, not the device's: 0.24 s queued gives 23040 bytes.
uint32_t SdlSound::queuedBytes() const { return uint32_t(std::lround(output_.queuedSeconds() * kToneRate)) * 2; }

}  // namespace kit
