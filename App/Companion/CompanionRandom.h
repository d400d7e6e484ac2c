#pragma once

#include <QRandomGenerator>

#include <optional>

namespace ovik {

// The random draws of the companion (its face's life loops, the wardrobe's
// dice). Replaceable, so that tests script the draws and a benchmark runs
// on a fixed seed.
class CompanionRandom {
public:
    virtual ~CompanionRandom() = default;

    // A real number uniformly in the closed range [a, b], from 53 random
    // bits (b itself can come out).
    virtual double uniform(double a, double b) = 0;
    // An integer uniformly and without bias in 0 … n − 1 (0 for n < 1).
    virtual int oneOf(int n) = 0;
    // +1 or −1 with equal chance, from one random bit.
    virtual int sign() = 0;

    // The one used when none is given: the system's random source, or the
    // one installed with setShared (not owned; nullptr goes back).
    static CompanionRandom& shared();
    static void setShared(CompanionRandom* random);
};

// Draws from a QRandomGenerator: the system's securely seeded one, or a
// fixed seed's.
class GeneratorRandom : public CompanionRandom {
public:
    GeneratorRandom();
    explicit GeneratorRandom(quint64 seed);

    double uniform(double a, double b) override;
    int oneOf(int n) override;
    int sign() override;

private:
    QRandomGenerator& generator();
    std::optional<QRandomGenerator> m_seeded;
};

} // namespace ovik
