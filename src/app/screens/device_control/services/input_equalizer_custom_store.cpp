/*
 * Keeps one list of custom equalizer gains per band count in the preferences, as decimal strings.
 */
#include "screens/device_control/services/input_equalizer_custom_store.h"

#include <QRegularExpression>
#include <QString>

#include "core/storage/preference_store.h"

namespace quorvalen {

std::string InputEqualizerCustomStore::keyFor(int bandCount) { return "input_eq_custom_" + std::to_string(bandCount); }

std::optional<std::vector<int>> InputEqualizerCustomStore::load(int bandCount) const {
    const std::optional<std::vector<std::string>> stored = preferences_.getStringList(keyFor(bandCount));
    // A list of the wrong length is refused whole, never padded or cut.
    if (!stored || static_cast<int>(stored->size()) != bandCount) return std::nullopt;
    static const QRegularExpression whole(QStringLiteral("\\A[+-]?\\d+\\z"));
    std::vector<int> gains;
    for (const std::string& item : *stored) {
        const QString text = QString::fromStdString(item);
        bool ok = false;
        const int value = text.toInt(&ok);
        // The pattern rejects surrounding spaces, which toInt accepts; toInt rejects numbers too
        // large for an int, such as 99999999999, which the pattern accepts.
        if (!whole.match(text).hasMatch() || !ok) return std::nullopt;
        gains.push_back(value);
    }
    return gains;
}

// The key comes from the list's length, so saving 10 gains leaves a stored list of 15 untouched.
bool InputEqualizerCustomStore::save(const std::vector<int>& gains) {
    std::vector<std::string> texts;
    texts.reserve(gains.size());
    for (int gain : gains) texts.push_back(std::to_string(gain));
    return preferences_.setStringList(keyFor(static_cast<int>(gains.size())), texts);
}

}  // namespace quorvalen
