#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

enum class TransducerFamily { cone, compressionDriver, tweeter };

// A kind of loudspeaker a declared way may drive.
struct TransducerClass {
    QString id;
    TransducerFamily family = TransducerFamily::cone;
    double hpfMinHz = 0.0;  // lowest usable frequency
    double lpfMaxHz = 0.0;  // highest usable frequency
    std::optional<double> sizeIn;
    std::optional<QString> variant;
    std::optional<QString> ownerName;

    // The owner name, else the family-and-size label in the current language.
    QString label() const;
    // The glyph scale in the system drawings.
    double drawScale() const;
    // A class of the service's list; nothing for an empty id, an unknown family or an empty band.
    // A size or frequency that is not a number throws ModelTypeError.
    static std::optional<TransducerClass> fromRemoteJson(const nlohmann::json& json);
};

// "3/4", a one-decimal value with a decimal comma (6,5), or a whole number (12).
QString formatInches(double inches);
// The class's label from family, variant and size in the current language.
QString transducerLabel(const TransducerClass& transducer);

// Where to put the measurement microphone for a number of ways.
struct MicrophoneGuidance {
    std::optional<double> distanciaMinM;
    std::optional<double> distanciaMaxM;
    QString posicionamentoPt;

    bool hasContent() const { return !posicionamentoPt.trimmed().isEmpty() || distanciaMinM || distanciaMaxM; }
    static MicrophoneGuidance fromJson(const nlohmann::json& json);
};

// The service's catalogue and its microphone guidance by way count.
struct RemoteTransducerCatalog {
    QList<TransducerClass> classes;
    QMap<int, MicrophoneGuidance> microphone;

    // A "classes" that is not a list throws ModelTypeError.
    static RemoteTransducerCatalog fromJson(const nlohmann::json& json);
};

// The process-wide catalogue: the built-in classes until a non-empty service list is applied.
class TransducerCatalog {
public:
    static const QList<TransducerClass>& builtIn();
    static const QList<TransducerClass>& current();
    static std::optional<TransducerClass> byId(const QString& id);
    // A non-empty list replaces the catalogue for the rest of the process.
    static void applyRemote(const QList<TransducerClass>& classes);
    // Lowest usable frequency first; ties keep catalogue order.
    static QList<TransducerClass> orderedByBand();
    static QString defaultClassIdFor(const QString& role);
    // Back to the built-in classes (tests).
    static void restoreBuiltIn();
};

}  // namespace quorvalen
