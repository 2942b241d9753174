#pragma once

#include <QString>

class QWidget;

namespace quorvalen::processor_search_texts {

// The texts of the processor search, its cards and the password dialog in the language of the
// widget's screen (the active language without one).
QString searching(const QWidget* w);
QString processorsFound(const QWidget* w);
QString tolvarProcessor(const QWidget* w);
QString controlOnly(const QWidget* w);
QString connect(const QWidget* w);
QString searchAgain(const QWidget* w);
// What to do when the computer has no Bluetooth adapter (or none turned on).
QString noAdapterHint(const QWidget* w);
QString noProcessorFound(const QWidget* w);
QString otherDeviceTitle(const QWidget* w);
QString otherDeviceHint(const QWidget* w);
QString offOrFarTitle(const QWidget* w);
QString offOrFarHint(const QWidget* w);
QString couldNotConnect(const QWidget* w);
QString connecting(const QWidget* w);
QString readingProcessor(const QWidget* w);
QString forgetTooltip(const QWidget* w);
QString forgetTitle(const QWidget* w);
QString forgetText(const QWidget* w, const QString& modelName);
QString forget(const QWidget* w);
QString cancel(const QWidget* w);
QString setPassword(const QWidget* w);
QString connectionPassword(const QWidget* w);
QString setPasswordText(const QWidget* w, const QString& modelName);
QString enterPasswordText(const QWidget* w, const QString& modelName);
QString continueLabel(const QWidget* w);

// Processor control screen.
QString controlTitle(const QWidget* w);
QString reread(const QWidget* w);
QString onlyLumetraAndSarvik(const QWidget* w);
QString wrongPassword(const QWidget* w);
// " channels" after the count.
QString channelsSuffix(const QWidget* w);
QString manualMode(const QWidget* w);
QString automaticMode(const QWidget* w);
// The manual tabs' labels, 0 (Overview) to 4 (Phase).
QString tabLabel(const QWidget* w, int index);

}  // namespace quorvalen::processor_search_texts
