#pragma once

#include <QString>

namespace quorvalen {

// Equalizer gains in tenths of a dB as text in a locale's decimal mark: "0.0" for 0, else always signed
// ("+1.5", "-3.0").
class GainLabel {
public:
    // A language tag such as "pt-BR", or its underscore form.
    explicit GainLabel(const QString& localeName);

    QString number(int tenths) const;
    // The number and " dB".
    QString withUnit(int tenths) const;

private:
    QString decimalPoint_;
    QString minus_;
};

}  // namespace quorvalen
