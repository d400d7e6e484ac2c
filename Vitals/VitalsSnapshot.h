#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ovik {

// What the vitals ring shows right now, for the app group's other programs.
struct VitalsSnapshot {
    QDateTime updatedAt;
    std::optional<qint64> ringScore;  // live focus, else readiness
    bool isLive = false;              // ringScore is the live-focus score
    QString label;                    // the ring's label, in the app's language when written
    std::optional<QString> nextWindowLabel;  // "09:00–10:00"
    std::optional<qint64> sleepMinutes;
    std::optional<qint64> stress;
    std::optional<qint64> weeklySolmMinutes;
    std::optional<qint64> weeklyAbsorbed;

    // Something worth showing: a ring score, sleep or weekly focus minutes.
    bool hasData() const;

    // Required: "updatedAt" (ISO 8601, whole seconds), "isLive", "label";
    // absent optionals are left out. A null reads as absent.
    QJsonObject toJson() const;
    static std::optional<VitalsSnapshot> fromJson(const QJsonObject& object);

    friend bool operator==(const VitalsSnapshot&, const VitalsSnapshot&) = default;
};

// The file "vitals-snapshot.json" at the top of the app group's container.
// The app only writes it; the group's other programs only read it.
class VitalsSnapshotStore {
public:
    VitalsSnapshotStore() = delete;

    static constexpr const char* fileName = "vitals-snapshot.json";

    // Nothing when the container cannot be had.
    static std::optional<QString> fileURL();
    // Replaces the file whole and atomically with the compact JSON; without a
    // container, or when writing fails, nothing happens and nothing is said.
    static void write(const VitalsSnapshot& snapshot);
    // Nothing for a missing, unreadable or malformed file.
    static std::optional<VitalsSnapshot> read();
};

} // namespace ovik
