/*
 * Declares the wording functions, which share one shape: the caller passes the widget the text is
 * for and gets a QString by value. A new text needs its declaration here and its three
 * translations in the source file.
 */
#pragma once

#include <QString>

class QWidget;

namespace quorvalen::setup_texts {

// The processor setup screen's own texts, in the widget's language.
QString buildTheSystem(const QWidget* w);
QString connecting(const QWidget* w);
QString processor(const QWidget* w);
QString disconnect(const QWidget* w);
QString system(const QWidget* w);
QString savedSettings(const QWidget* w);
QString inputEqualizer(const QWidget* w);
QString input(const QWidget* w);
QString volumeNotDown(const QWidget* w);
QString volumeLowered(const QWidget* w);
QString output(const QWidget* w);
QString gain(const QWidget* w);
QString highPass(const QWidget* w);
QString lowPass(const QWidget* w);
QString delay(const QWidget* w);
QString master(const QWidget* w);
QString masterLocked(const QWidget* w);
QString declarationNotKept(const QWidget* w);

}  // namespace quorvalen::setup_texts
