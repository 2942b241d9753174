/*
 * Turns one entry of the native voice list into a RawVoice and gives VoiceOption its text and
 * hash. Required entries are checked for presence and kind before they are converted, so a
 * malformed reply throws VoiceReplyTypeError instead of turning into default values. Gender is
 * treated leniently: what is not recognised stays unknown.
 */
#include "screens/kivo_dj/voice/voice_option.h"

#include <QVariantMap>
#include <cmath>

#include "screens/kivo_dj/voice/voice_failure.h"

namespace quorvalen {

namespace {

// Kinds must match exactly, with no QVariant conversion: the text "true" is refused for a Bool.
// Double is the exception and stands for any number kind, so a quality of 300 sent as an Int is
// accepted.
QVariant required(const QVariantMap& map, const char* key, QMetaType::Type type) {
    const QVariant value = map.value(QLatin1String(key));
    const bool fits = type == QMetaType::Double ? isReplyNumber(value) : value.typeId() == type;
    if (!fits)
        throw VoiceReplyTypeError(QStringLiteral("Voice entry \"%1\" is %2, expected %3")
                                      .arg(QLatin1String(key),
                                           value.isValid() ? QLatin1String(value.typeName()) : QLatin1String("missing"),
                                           QLatin1String(QMetaType(type).name())));
    return value;
}

}  // namespace

bool isReplyNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// There is a single origin, so the argument is not read; a second one needs a case here.
QString voiceOriginName(VoiceOrigin) { return QStringLiteral("device"); }

RawVoice RawVoice::fromMap(const QVariant& reply) {
    if (reply.typeId() != QMetaType::QVariantMap)
        throw VoiceReplyTypeError(QStringLiteral("Voice entry is %1, expected a map").arg(QLatin1String(reply.typeName())));
    const QVariantMap map = reply.toMap();
    RawVoice voice;
    voice.id = required(map, "id", QMetaType::QString).toString();
    // An absent or null engine leaves the field unset, while one present with another kind than
    // text still throws.
    const QVariant engine = map.value(QStringLiteral("engine"));
    if (!engine.isNull()) voice.engine = required(map, "engine", QMetaType::QString).toString();
    voice.name = required(map, "name", QMetaType::QString).toString();
    voice.locale = required(map, "locale", QMetaType::QString).toString();
    const QVariant gender = map.value(QStringLiteral("gender"));
    if (gender.typeId() == QMetaType::QString && gender.toString() == QLatin1String("male")) voice.gender = VoiceGender::male;
    if (gender.typeId() == QMetaType::QString && gender.toString() == QLatin1String("female"))
        voice.gender = VoiceGender::female;
    // Drops the fraction toward zero, so 3.9 becomes 3.
    voice.quality = int(std::trunc(required(map, "quality", QMetaType::Double).toDouble()));
    voice.needsNetwork = required(map, "needsNetwork", QMetaType::Bool).toBool();
    voice.installed = required(map, "installed", QMetaType::Bool).toBool();
    voice.personal = required(map, "personal", QMetaType::Bool).toBool();
    return voice;
}

QString VoiceOption::toString() const {
    return QStringLiteral("VoiceOption(%1, %2, %3)").arg(id, name, voiceOriginName(origin));
}

// Covers the fields operator== compares, so equal options hash alike; has_value keeps an unset
// engine apart from an empty one.
size_t qHash(const VoiceOption& option, size_t seed) {
    return qHashMulti(seed, option.id, option.engine.has_value(), option.engine.value_or(QString()), option.name,
                      int(option.gender), option.quality, int(option.origin), option.needsNetwork);
}

}  // namespace quorvalen
