#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"
#include "screens/ai_alignment/models/pending_interrupt.h"

class QBoxLayout;
class QPushButton;

namespace quorvalen {

class FrameAnimation;

// The ringed check of a saved final measurement; it fades in while it grows to its size.
class ConclusionSign : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kEntrance{600};

    ConclusionSign(Scheduler& scheduler, const QColor& color, bool enters = true, QWidget* parent = nullptr);
    void setSide(int side);
    // 0..1 through the entrance.
    double entrance() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    FrameAnimation* grow_ = nullptr;
};

// The service's verification: the verdict with its regions and the answers, or, when the
// verification does not judge, the saved final measurement.
class VerdictStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;
    static constexpr int kConclusionWidth = 440;
    // Below this width a redo puts the main action on its own line.
    static constexpr int kOneLineWidth = 640;

    struct Inputs {
        PendingInterrupt interrupt;
        bool busy = false;
        bool gainsKept = false;
        std::optional<KeptGainsReading> keptGains;
        QList<AiViaConfig> vias;
        std::set<int> stagesWritten;
        std::function<void()> onApprove;
        std::function<void()> onReject;
        std::function<void()> onRetry;
        std::optional<QString> errorMessage;
        // False when the same question is shown again: the sign stands at once.
        bool enters = true;
    };

    VerdictStepView(Scheduler& scheduler, Inputs inputs, const QWidget* context, QWidget* parent = nullptr);

    // "gain", "crossover", "delay and polarity" for stages 1 to 3; "" for anything else.
    static QString culpritLabel(const nlohmann::json& culpritStage, const QWidget* context);
    // The available height less 228, within 64..168.
    static int signSide(int availableHeight);
    // The report, or an empty object.
    const nlohmann::json& report() const;
    bool isApproved() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* judged(const QWidget* context);
    QWidget* conclusion(Scheduler& scheduler, const QWidget* context);
    QWidget* regionRows(const QWidget* context);
    QWidget* keptGainsReportOrNone(const QWidget* context);
    QWidget* verdictActions(const QString& culprit, const QWidget* context);
    void arrangeActions();

    Inputs inputs_;
    ConclusionSign* sign_ = nullptr;
    QWidget* actionArea_ = nullptr;
    QPushButton* approve_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* reject_ = nullptr;
    std::optional<bool> oneLine_;
};

}  // namespace quorvalen
