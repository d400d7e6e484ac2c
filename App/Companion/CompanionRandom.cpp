/*
 * Serves draws from one shared source, either the installed one or a system-backed one made on
 * first use.
 */
#include "App/Companion/CompanionRandom.h"

namespace ovik {

namespace {
CompanionRandom* g_shared = nullptr;
}

CompanionRandom& CompanionRandom::shared()
{
    if (g_shared)
        return *g_shared;
    static GeneratorRandom system;
    return system;
}

void CompanionRandom::setShared(CompanionRandom* random)
{
    g_shared = random;
}

GeneratorRandom::GeneratorRandom() = default;

// Folds the seed to 32 bits by xor, so different seeds can meet: 0x100000001 folds to 0, as 0
// does.
GeneratorRandom::GeneratorRandom(quint64 seed) : m_seeded(QRandomGenerator(quint32(seed ^ (seed >> 32)))) {}

QRandomGenerator& GeneratorRandom::generator()
{
    return m_seeded ? *m_seeded : *QRandomGenerator::global();
}

double GeneratorRandom::uniform(double a, double b)
{
    // The largest 53-bit value as divisor lets the quotient reach exactly 1.
    constexpr double top = double((quint64(1) << 53) - 1);
    const quint64 bits = generator().generate64() >> 11;
    return a + (b - a) * (double(bits) / top);
}

int GeneratorRandom::oneOf(int n)
{
    if (n < 1)
        return 0;
    return int(generator().bounded(quint32(n)));
}

int GeneratorRandom::sign()
{
    return (generator().generate() & 1u) ? 1 : -1;
}

} // namespace ovik
