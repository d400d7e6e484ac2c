#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace ovik::test {

// Where a reference sound best lines up inside a longer recording.
struct Alignment {
    std::ptrdiff_t lag = -1; // the recording's sample at which the reference starts
    double score = 0;        // normalised correlation there, -1 to 1
};

// Slides `reference` over `recording` (lags 0 to maxLag) and returns the lag
// with the highest normalised correlation, computed with an FFT.
Alignment bestAlignment(const std::vector<float>& reference, const std::vector<float>& recording,
                        std::size_t maxLag);

// The share of the reference's voiced pieces (`chunk` samples each; pieces
// quieter than a tenth of the loudest are skipped) that are found in the
// recording with a normalised correlation of at least `minScore`. Unlike one
// alignment of the whole, this holds when playback shifted by a gap or two.
double matchedShare(const std::vector<float>& reference, const std::vector<float>& recording, std::size_t chunk,
                    double minScore);

// The samples of a mono 16-bit PCM WAV file as floats; empty when it
// cannot be read.
std::vector<float> readMonoWav(const QString& path, int* sampleRate = nullptr);

} // namespace ovik::test
