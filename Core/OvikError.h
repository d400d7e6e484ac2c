#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace ovik {

// Base of every exception this system throws. Like a platform error it is
// identified by a domain (the component that raised it) and a code (the case
// within that domain); `message` is developer text for logs, never shown to
// the user: user text is made from domain and code by UserFacingError.
class OvikError : public std::exception {
public:
    OvikError(QString domain, int code, QString message = QString())
        : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)),
          m_what((m_domain + QLatin1Char(' ') + QString::number(m_code)
                  + (m_message.isEmpty() ? QString() : QStringLiteral(": ") + m_message))
                     .toUtf8())
    {
    }

    const QString& domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace ovik
