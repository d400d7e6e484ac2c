#pragma once

#include <QString>

namespace ovik {

// Korean particles that change with the sound before them: 과/와, 이에요/예요,
// 을/를, 이/가, 은/는, 으로/로 (이랑/랑, 아/야 too). `particle` may be given in
// either of its forms; the helpers choose by the last readable character of
// `word`:
// - a Hangul syllable by its final consonant (으로/로 takes 로 after ㄹ too);
// - a Latin word in capitals by its last letter's Korean name (L and R end
//   in ㄹ, M and N in a consonant, every other letter in a vowel: "OVIK가",
//   "HTML을"); any other Latin word by how its end sounds (l: ㄹ; m, n, p, b,
//   t, d, k, g, c: a consonant; the rest a vowel: "Pip이", "Chris가");
// - a digit as its Sino-Korean reading (0 영, 1 일, 3 삼, 6 육, 7 칠, 8 팔
//   end in a consonant; 2 이, 4 사, 5 오, 9 구 in a vowel).
// Closing punctuation, quotes, brackets, spaces and symbols after the word are
// passed over; a word with nothing readable takes the vowel form. A particle
// that is not one of these is returned unchanged.
QString koreanParticle(const QString& word, const QString& particle);

// `word` followed by its particle: koreanWithParticle("코미토", "과") is
// "코미토와".
QString koreanWithParticle(const QString& word, const QString& particle);

} // namespace ovik
