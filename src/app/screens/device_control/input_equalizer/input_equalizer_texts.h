/*
 * Declares the equalizer page's wording as free functions that take the widget showing the text
 * and return it in the language picked for that widget. Most results stand alone as labels or
 * questions, while the finding note is put together by the view from several of them. A returned
 * string does not follow a later language change, so callers have to set it again.
 */
#pragma once

#include <QString>

#include "screens/device_control/models/input_equalizer_preset.h"

class QWidget;

namespace quorvalen::input_equalizer_texts {

// Header and body.
QString title(const QWidget* w);
QString back(const QWidget* w);
QString reread(const QWidget* w);
QString couldNotRead(const QWidget* w);
QString readAgain(const QWidget* w);
QString reading(const QWidget* w);

// Finding note.
QString stoppedOutside(const QWidget* w);
QString stoppedMoved(const QWidget* w, const QString& bands);
// This and notGivenBack() are suffixes for stoppedMoved() and bring their own leading comma.
QString givenBack(const QWidget* w);
QString notGivenBack(const QWidget* w);
QString sent(const QWidget* w, const QString& command);
QString changed(const QWidget* w, const QString& band, const QString& before, const QString& after);
QString outside(const QWidget* w, const QString& names);

// Band controls.
QString previousBand(const QWidget* w);
QString nextBand(const QWidget* w);
QString lowerGain(const QWidget* w);
QString raiseGain(const QWidget* w);
QString zeroBand(const QWidget* w);
QString backToOpening(const QWidget* w);
QString retry(const QWidget* w);

// Zero all.
QString zeroAll(const QWidget* w);
QString zeroAllHold(const QWidget* w);
QString zeroAllQuestion(const QWidget* w);
QString cancel(const QWidget* w);

// Presets.
QString presetName(const QWidget* w, InputEqualizerPresetId id);
QString saveCustom(const QWidget* w);
QString presetNotConfirmed(const QWidget* w);

// Zero-processor button.
QString zeroLocked(const QWidget* w);
QString zeroProcessorHold(const QWidget* w);
QString zeroProcessorQuestion(const QWidget* w);
QString zeroProcessorConfirm(const QWidget* w);

}  // namespace quorvalen::input_equalizer_texts
