#include "Core/KoreanParticle.h"

#include <array>

namespace ovik {

namespace {

enum class Ending { vowel, consonant, rieul };

struct Pair {
    const char16_t* afterConsonant;
    const char16_t* afterVowel;
    bool rieulTakesVowelForm;
};

constexpr std::array<Pair, 8> kPairs{{
    {u"과", u"와", false},
    {u"이에요", u"예요", false},
    {u"을", u"를", false},
    {u"이", u"가", false},
    {u"은", u"는", false},
    {u"으로", u"로", true},
    {u"이랑", u"랑", false},
    {u"아", u"야", false},
}};

// An abbreviation in capitals reads letter by letter, by the letters'
// Korean names: only L and R (엘, 알) end in ㄹ and M and N (엠, 엔) in a
// consonant.
Ending endingOfLetterName(char16_t upper)
{
    if (upper == u'L' || upper == u'R')
        return Ending::rieul;
    if (upper == u'M' || upper == u'N')
        return Ending::consonant;
    return Ending::vowel;
}

// An ordinary word reads as it sounds: after a final l the sound is ㄹ
// ("Bill"); after m, n and a stop it is a consonant ("Tom", "Pip", "Jack");
// after a vowel letter, s, z, f, v, x, r, w, h or y it is a vowel ("Mochi",
// "Chris", "Peter").
Ending endingOfWord(char16_t lower)
{
    switch (lower) {
    case u'l':
        return Ending::rieul;
    case u'm':
    case u'n':
    case u'p':
    case u'b':
    case u't':
    case u'd':
    case u'k':
    case u'g':
    case u'c':
        return Ending::consonant;
    default:
        return Ending::vowel;
    }
}

// The ending of the Latin word that ends at `last`.
Ending endingOfLatin(const QString& text, qsizetype last)
{
    qsizetype first = last;
    while (first > 0 && text.at(first - 1).unicode() < 0x80 && text.at(first - 1).isLetter())
        --first;
    bool capitals = true;
    for (qsizetype i = first; i <= last; ++i)
        capitals = capitals && text.at(i).isUpper();
    const QChar c = text.at(last);
    return capitals ? endingOfLetterName(c.unicode()) : endingOfWord(c.toLower().unicode());
}

Ending endingOfDigit(int digit)
{
    switch (digit) {
    case 1:
    case 7:
    case 8:
        return Ending::rieul;
    case 0:
    case 3:
    case 6:
        return Ending::consonant;
    default:
        return Ending::vowel;
    }
}

Ending endingOf(const QString& word)
{
    for (qsizetype i = word.size() - 1; i >= 0; --i) {
        const QChar c = word.at(i);
        const char16_t u = c.unicode();
        if (u >= 0xAC00 && u <= 0xD7A3) {
            const int coda = (u - 0xAC00) % 28;
            return coda == 0 ? Ending::vowel : coda == 8 ? Ending::rieul : Ending::consonant;
        }
        if (u >= 0x3131 && u <= 0x314E)  // a lone consonant letter (ㄱ … ㅎ)
            return u == 0x3139 ? Ending::rieul : Ending::consonant;
        if (u >= 0x314F && u <= 0x3163)  // a lone vowel letter (ㅏ … ㅣ)
            return Ending::vowel;
        if (u < 0x80 && c.isLetter())
            return endingOfLatin(word, i);
        if (u < 0x80 && c.isDigit())
            return endingOfDigit(c.digitValue());
        if (c.isLetterOrNumber())
            return Ending::vowel;  // another script: no reading to go by
    }
    return Ending::vowel;
}

} // namespace

QString koreanParticle(const QString& word, const QString& particle)
{
    for (const Pair& pair : kPairs) {
        const QString consonantForm = QString::fromUtf16(pair.afterConsonant);
        const QString vowelForm = QString::fromUtf16(pair.afterVowel);
        if (particle != consonantForm && particle != vowelForm)
            continue;
        switch (endingOf(word)) {
        case Ending::vowel:
            return vowelForm;
        case Ending::rieul:
            return pair.rieulTakesVowelForm ? vowelForm : consonantForm;
        case Ending::consonant:
            return consonantForm;
        }
    }
    return particle;
}

QString koreanWithParticle(const QString& word, const QString& particle)
{
    return word + koreanParticle(word, particle);
}

} // namespace ovik
