/*
 * Finds a known sound inside a recording by normalised cross-correlation. One alignment is
 * computed through an FFT and scored against the energy of the recording at each lag; the share of
 * matched pieces is built on top of it, by aligning the loudest piece first and following the
 * others outwards from there. A small WAV reader supplies samples in the same float form.
 */
#include "Correlation.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

namespace ovik::test {

namespace {

// Transforms in place and needs a power of two as size. The inverse divides by n, so a forward and
// an inverse pass give back the input.
void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order, as the passes below expect. With n = 8, index 1
    // (001) trades places with 4 (100); the i < j test keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse) {
        for (auto& x : a)
            x /= double(n);
    }
}

} // namespace

Alignment bestAlignment(const std::vector<float>& reference, const std::vector<float>& recording, std::size_t maxLag)
{
    Alignment best;
    const std::size_t m = reference.size();
    if (m == 0 || recording.size() < m)
        return best;
    // Keeps the whole reference inside the recording at the last lag.
    maxLag = std::min(maxLag, recording.size() - m);
    std::size_t n = 1;
    // An FFT correlates in a circle, so both inputs are padded with zeros to keep the end from
    // wrapping into the start. 48000 and 4800 samples need 52800 and get 65536.
    while (n < recording.size() + m)
        n <<= 1;
    std::vector<std::complex<double>> a(n), b(n);
    for (std::size_t i = 0; i < recording.size(); ++i)
        a[i] = recording[i];
    for (std::size_t i = 0; i < m; ++i)
        b[i] = reference[i];
    fft(a, false);
    fft(b, false);
    // Multiplying by the conjugate gives correlation instead of convolution: after the inverse,
    // a[lag] holds the sum of recording[lag + i] * reference[i].
    for (std::size_t i = 0; i < n; ++i)
        a[i] *= std::conj(b[i]);
    fft(a, true);

    double refEnergy = 0;
    for (float x : reference)
        refEnergy += double(x) * x;
    // Running sums of squares give the energy of any stretch by one subtraction. For samples 1, 2,
    // 3 they are 0, 1, 5, 14, so the last two samples have 14 - 1 = 13.
    std::vector<double> prefix(recording.size() + 1, 0.0);
    for (std::size_t i = 0; i < recording.size(); ++i)
        prefix[i + 1] = prefix[i] + double(recording[i]) * recording[i];
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        const double energy = prefix[lag + m] - prefix[lag];
        // Near silence the division would blow up. If no lag gets past this test, the result keeps
        // its lag of -1.
        if (energy <= 1e-9 || refEnergy <= 1e-9)
            continue;
        const double score = a[lag].real() / std::sqrt(energy * refEnergy);
        // The first usable lag is taken even with a negative score, and on a tie the earlier lag
        // stays.
        if (best.lag < 0 || score > best.score) {
            best.lag = std::ptrdiff_t(lag);
            best.score = score;
        }
    }
    return best;
}

double matchedShare(const std::vector<float>& reference, const std::vector<float>& recording, std::size_t chunk,
                    double minScore)
{
    if (chunk == 0 || reference.size() < chunk || recording.size() < chunk)
        return 0;
    std::vector<double> energy;
    // Samples left over after the last full piece are not looked at.
    for (std::size_t at = 0; at + chunk <= reference.size(); at += chunk) {
        double e = 0;
        for (std::size_t i = at; i < at + chunk; ++i)
            e += double(reference[i]) * reference[i];
        energy.push_back(e);
    }
    const std::size_t loudest = std::size_t(std::max_element(energy.begin(), energy.end()) - energy.begin());
    const auto pieceAt = [&](std::size_t k) {
        return std::vector<float>(reference.begin() + std::ptrdiff_t(k * chunk),
                                  reference.begin() + std::ptrdiff_t((k + 1) * chunk));
    };
    // The loudest piece, searched in the whole recording, anchors the rest.
    // Going outwards from it, each piece is looked for within half a second
    // of where the last piece found puts it, so gaps that shift the
    // playback a little more each time are followed.
    const Alignment anchor = bestAlignment(pieceAt(loudest), recording, recording.size());
    if (anchor.lag < 0)
        return 0;
    // Half a second at 48000 samples a second.
    const std::ptrdiff_t window = 24000;
    int voiced = 0;
    int found = 0;
    const auto search = [&](std::size_t k, std::ptrdiff_t& offset) {
        // Compares energy, not amplitude: a tenth of the energy is about a third of the amplitude.
        if (energy[k] < energy[loudest] * 0.1)
            return;
        ++voiced;
        const std::ptrdiff_t expected = std::ptrdiff_t(k * chunk) + offset;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, expected - window);
        const std::ptrdiff_t to =
            std::min<std::ptrdiff_t>(std::ptrdiff_t(recording.size()), expected + std::ptrdiff_t(chunk) + window);
        // The piece has already been counted as voiced, so one that would lie outside the
        // recording lowers the share.
        if (to - from < std::ptrdiff_t(chunk))
            return;
        const std::vector<float> segment(recording.begin() + from, recording.begin() + to);
        const Alignment a = bestAlignment(pieceAt(k), segment, segment.size());
        if (a.score >= minScore) {
            ++found;
            // Changes only on a find, so a missed piece leaves the last good shift in place. With
            // 4800-sample pieces, piece 3 belongs at 14400; found at 15000 it sets the shift to
            // 600, and piece 4 is expected at 19800.
            offset = from + a.lag - std::ptrdiff_t(k * chunk);
        }
    };
    const std::ptrdiff_t anchorOffset = anchor.lag - std::ptrdiff_t(loudest * chunk);
    std::ptrdiff_t offset = anchorOffset;
    for (std::size_t k = loudest; k < energy.size(); ++k)
        search(k, offset);
    // Going backwards starts from the anchor's shift again, not from the one reached at the end.
    // The loop begins one piece before the loudest, which has been counted already.
    offset = anchorOffset;
    for (std::size_t k = loudest; k-- > 0;)
        search(k, offset);
    return voiced > 0 ? double(found) / voiced : 0;
}

std::vector<float> readMonoWav(const QString& path, int* sampleRate)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return {};
    qsizetype at = 12;
    int rate = 0, channels = 0, bits = 0;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        uint32_t size = 0;
        std::memcpy(&size, all.constData() + at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16) {
            uint16_t ch = 0, bps = 0;
            uint32_t sr = 0;
            std::memcpy(&ch, all.constData() + body + 2, 2);
            std::memcpy(&sr, all.constData() + body + 4, 4);
            std::memcpy(&bps, all.constData() + body + 14, 2);
            channels = ch;
            rate = int(sr);
            bits = bps;
        } else if (id == "data") {
            // Without a format chunk before the data, channels is still 0 and the file is refused
            // here.
            if (channels != 1 || bits != 16)
                return {};
            // A size larger than what the file holds is cut to the bytes present.
            const qsizetype bytes = std::min<qsizetype>(qsizetype(size), all.size() - body);
            std::vector<float> out(std::size_t(bytes / 2));
            for (std::size_t i = 0; i < out.size(); ++i) {
                int16_t v = 0;
                std::memcpy(&v, all.constData() + body + qsizetype(2 * i), 2);
                out[i] = float(v) / 32768.0f;
            }
            if (sampleRate)
                *sampleRate = rate;
            return out;
        }
        // Chunks are padded to an even length, so a size of 5 moves on by 6 bytes.
        at = body + qsizetype(size) + (size & 1);
    }
    return {};
}

} // namespace ovik::test
