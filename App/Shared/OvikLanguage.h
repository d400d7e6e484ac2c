#pragma once

#include "Core/OvikLanguageResolver.h"
#include "Core/RawEnum.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace ovik {

// The live user-interface language. Windows use `generation` as the identity
// of their content, so that every change of the choice rebuilds them in the
// new language. One instance per process (`shared()`), seeded from the
// stored setting; the stored half lives in OvikLanguageResolver.
class OvikLanguage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString choice READ choiceRaw NOTIFY choiceChanged)
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(bool isKorean READ isKorean NOTIFY generationChanged)

public:
    static OvikLanguage& shared();
    // Replaces the shared instance (tests); nullptr goes back to a lazily
    // created one. The caller keeps ownership of `instance`.
    static void setSharedForTesting(OvikLanguage* instance);

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit OvikLanguage(QObject* parent);

    OvikLanguageChoice choice() const { return m_choice; }
    QString choiceRaw() const { return toRaw(m_choice); }
    qint64 generation() const { return m_generation; }
    bool isKorean() const { return OvikLanguageResolver::isKorean(); }

    // The only way to change the language. Choosing the active one changes
    // nothing; otherwise the setting is written, then `generation` moves.
    void setChoice(OvikLanguageChoice choice);
    // The same from QML, by raw value; an unknown value is ignored.
    Q_INVOKABLE void setChoiceRaw(const QString& raw);

    // The text of the current language (views call this for every text).
    Q_INVOKABLE QString pick(const QString& korean, const QString& english) const;
    // `word` and the Korean particle that fits its last sound, the particle
    // given in either form: withParticle(name, "과") (see KoreanParticle.h).
    Q_INVOKABLE QString withParticle(const QString& word, const QString& particle) const;

    // Dates and times in the current language's order, in local time (see
    // DateText.h): "12월 17일", "2026년 12월 17일", "12월 17일 (목)",
    // "2026년 12월 17일 (목)", "오전 11:27", "12월 17일 오전 11:27".
    Q_INVOKABLE QString formatShortDay(const QDateTime& date) const;
    Q_INVOKABLE QString formatShortDayWithYear(const QDateTime& date) const;
    Q_INVOKABLE QString formatDay(const QDateTime& date) const;
    Q_INVOKABLE QString formatDayWithYear(const QDateTime& date) const;
    Q_INVOKABLE QString formatTime(const QDateTime& date) const;
    Q_INVOKABLE QString formatShortDayTime(const QDateTime& date) const;

    // The navigation sections in sidebar order, as {id, title} maps with the
    // titles in the current language (for the views).
    Q_INVOKABLE QVariantList sections() const;

    static OvikLanguage* create(QQmlEngine*, QJSEngine*);

signals:
    void choiceChanged();
    void generationChanged();

private:
    OvikLanguageChoice m_choice;
    qint64 m_generation = 0;
};

// The main window's navigation sections, in sidebar order.
enum class OvikSection { home, condition, tasks, memory, day, wiki, library, skills, shop };

QString toRaw(OvikSection section);
template <>
std::optional<OvikSection> fromRaw<OvikSection>(const QString& raw);
template <>
QList<OvikSection> allCases<OvikSection>();
inline QString id(OvikSection section) { return toRaw(section); }
// The section's title in the current language, evaluated at every call.
QString title(OvikSection section);

} // namespace ovik
