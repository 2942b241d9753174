#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/pending_interrupt.h"

namespace quorvalen {

// The service refused the round: its reason and advice as sent, and a measurement of only the
// blamed ways or of the whole round.
class RefusalStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;

    struct Inputs {
        PendingInterrupt interrupt;
        std::function<void()> onMeasureAgain;
        std::function<void()> onRetryCulprits;
        QStringList culpritViaIds;
        QList<AiViaConfig> vias;
    };

    RefusalStepView(Inputs inputs, const QWidget* context, QWidget* parent = nullptr);

private:
    Inputs inputs_;
};

// A way that gives no signal even at its ceiling: raise it by hand and measure again, or end.
class WeakViaRefusalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;

    struct Inputs {
        QStringList culpritViaIds;
        QList<AiViaConfig> vias;
        std::function<void()> onMeasureAgain;
        std::function<void()> onEndSession;
    };

    WeakViaRefusalView(Inputs inputs, const QWidget* context, QWidget* parent = nullptr);

private:
    Inputs inputs_;
};

}  // namespace quorvalen
