#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"
#include "widgets/line_icon.h"

namespace quorvalen {

struct QuorvalenTheme;

// How one timing outcome of a pair is shown.
struct PairLook {
    LineIconKind icon;
    QColor color;
    QString text;
};

PairLook lookOf(PairTimeSignal outcome, const QuorvalenTheme& colors, const QWidget* context);

// One row per pair of neighbouring ways: the timing outcome and a tied polarity.
QWidget* pairSignals(const QList<PairSignal>& pairs, const QList<AiViaConfig>& vias, const QWidget* context);

// The service's warning of a strong competing arrival.
QWidget* echoWarning(const QWidget* context);

}  // namespace quorvalen
