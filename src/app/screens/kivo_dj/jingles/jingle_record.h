#pragma once

#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "screens/kivo_dj/jingles/jingle_errors.h"

namespace quorvalen {

// Where a jingle's sound came from; the index stores the name.
enum class JingleOrigin { app, recorded, file, voice };

QString jingleOriginName(JingleOrigin origin);
std::optional<JingleOrigin> jingleOriginFromName(const QString& name);

// The desk's three jingle buttons, in this order.
enum class JingleButton { siren, horn, call };
inline constexpr std::array<JingleButton, 3> kJingleButtons{JingleButton::siren, JingleButton::horn,
                                                            JingleButton::call};

// "sirene", "buzina", "chamada": the key in the index, the asset's name.
QString jingleStorageKey(JingleButton button);
// The stored name of the built-in record, which the screens translate.
QString jingleBuiltInName(JingleButton button);
// "app:" + storage key.
QString jingleBuiltInId(JingleButton button);
// "app/" + storage key + ".wav".
QString jingleBuiltInFile(JingleButton button);
bool isBuiltInJingleId(const QString& id);

// A UTC instant at microsecond resolution; the index keeps milliseconds.
using JingleInstant = std::chrono::sys_time<std::chrono::microseconds>;

// One jingle. The constructor checks its rules in order and throws an argument error on the first
// that fails.
class JingleRecord {
public:
    JingleRecord(QString id, QString name, JingleOrigin origin, QString file, std::optional<double> durationSeconds,
                 JingleInstant createdAt, bool missing = false);

    // The record object of the index, or a JingleFormatError.
    static JingleRecord fromJson(const nlohmann::json& map);
    nlohmann::ordered_json toJson() const;
    // Only the duration and the missing flag change; an absent duration keeps the old one.
    JingleRecord copyWith(std::optional<double> durationSeconds = std::nullopt,
                          std::optional<bool> missing = std::nullopt) const;

    const QString& id() const { return id_; }
    const QString& name() const { return name_; }
    JingleOrigin origin() const { return origin_; }
    const QString& file() const { return file_; }
    std::optional<double> durationSeconds() const { return durationSeconds_; }
    JingleInstant createdAt() const { return createdAt_; }
    bool missing() const { return missing_; }

    friend bool operator==(const JingleRecord&, const JingleRecord&) = default;

private:
    QString id_;
    QString name_;
    JingleOrigin origin_;
    QString file_;
    std::optional<double> durationSeconds_;
    JingleInstant createdAt_;
    bool missing_ = false;
};

// The jingle id of each button; the default is the built-ins.
struct JingleButtons {
    QString siren = jingleBuiltInId(JingleButton::siren);
    QString horn = jingleBuiltInId(JingleButton::horn);
    QString call = jingleBuiltInId(JingleButton::call);

    const QString& of(JingleButton button) const;
    JingleButtons withJingle(JingleButton button, const QString& id) const;

    // The "buttons" object of the index, or a JingleFormatError.
    static JingleButtons fromJson(const nlohmann::json& map);
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const JingleButtons&, const JingleButtons&) = default;
};

// The catalog at one moment. Two records with one id are refused ("Duplicate jingle ids").
class JingleSnapshot {
public:
    JingleSnapshot() = default;
    explicit JingleSnapshot(QList<JingleRecord> jingles, JingleButtons buttons = {}, bool rebuilt = false,
                            QList<JingleButton> restoredButtons = {});

    const QList<JingleRecord>& jingles() const { return jingles_; }
    const JingleButtons& buttons() const { return buttons_; }
    bool rebuilt() const { return rebuilt_; }
    const QList<JingleButton>& restoredButtons() const { return restoredButtons_; }

    // The first record with the id.
    std::optional<JingleRecord> jingle(const QString& id) const;

    friend bool operator==(const JingleSnapshot&, const JingleSnapshot&) = default;

private:
    QList<JingleRecord> jingles_;
    JingleButtons buttons_;
    bool rebuilt_ = false;
    QList<JingleButton> restoredButtons_;
};

}  // namespace quorvalen
