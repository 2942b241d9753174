#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/output_gain_mode.h"
#include "screens/ai_alignment/widgets/prepare/zeroing_art.h"
#include "screens/ai_alignment/widgets/prepare/zeroing_report_note.h"
#include "screens/device_control/models/alignment_plan.h"
#include "screens/device_control/state/processor_prep_controller.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quorvalen {

class EqualizerQuestion;
class HelpButton;
class InfoChip;
class LineIcon;
class PrepSigns;
class ProcessorConnection;
class ZeroingConfirmation;
class ZeroingHold;

// The three checks of the preparation.
struct PrepChecks {
    bool connected = false;
    bool channels = false;
    bool zeroed = false;
    friend bool operator==(const PrepChecks&, const PrepChecks&) = default;
};

// Counts over a preparation: the declared channels the model has; those whose planned writes all
// ended ok (only once applying); those with a write that did not.
int zeroableChannels(const ProcessorPrepController& prep);
int confirmedChannels(const ProcessorPrepController& prep);
int unconfirmedChannels(const ProcessorPrepController& prep);

// The last card of the configuration step: whether the processor is ready to measure, and the
// zeroing of the declared channels with its confirmation, the equalizer question, a hold over the
// screen while the writes run and the report of what could not be zeroed.
class PrepareProcessorCard : public QWidget {
    Q_OBJECT
public:
    PrepareProcessorCard(Scheduler& scheduler, QList<AiViaConfig> vias, OutputGainMode outputGains,
                         QWidget* parent = nullptr);
    ~PrepareProcessorCard() override;

    // The step's ways and gain mode again; other declared channels clear a completed zeroing.
    void setInputs(QList<AiViaConfig> vias, OutputGainMode outputGains);

    PrepChecks checks() const;
    ZeroingMoment moment() const;
    ChannelsByVia channelsByVia() const;
    std::optional<QString> equalizerNote() const;
    QString buttonLabel() const;
    bool buttonReacts() const;

    const std::shared_ptr<ProcessorPrepController>& prepController() const { return prepController_; }
    bool isZeroed() const { return zeroed_; }
    const std::optional<ZeroingReport>& report() const { return report_; }
    EqualizerAtEnd equalizerAtEnd() const { return equalizerAtEnd_; }
    bool isHoldingTheScreen() const;

    void askThenZero();
    void zero();
    void releaseZeroing();
    void dismissConfirmation();
    void dismissEqualizerQuestion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> confirmThenZero();
    QCoro::Task<void> equalizerStep(std::shared_ptr<ProcessorPrepController> prep);
    void onPrepChanged(ProcessorPrepController* prep);
    void finishZeroing();
    void syncWithConnection();
    void announceNewChecks();
    void resetOutcome();
    void rebuild();
    QStringList helpParagraphs(const PrepChecks& checks) const;
    QStringList missingViaIds() const;
    int declaredCount() const;
    QColor stateColor() const;

    QList<AiViaConfig> vias_;
    OutputGainMode outputGains_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::shared_ptr<ProcessorPrepController> prepController_;
    bool equalizerAsked_ = false;
    bool zeroed_ = false;
    std::optional<ZeroingReport> report_;
    EqualizerAtEnd equalizerAtEnd_ = EqualizerAtEnd::neutral;
    PrepChecks announced_;
    QPointer<ZeroingHold> hold_;
    QPointer<ZeroingConfirmation> confirmation_;
    QPointer<EqualizerQuestion> question_;

    LineIcon* icon_;
    QLabel* title_;
    HelpButton* help_ = nullptr;
    QWidget* helpSlot_;
    ZeroingArt* art_;
    PrepSigns* signs_;
    QLabel* missing_;
    QVBoxLayout* notes_;
    ZeroingReportNote* reportNote_ = nullptr;
    std::optional<ZeroingReport> shownReport_;
    InfoChip* equalizerChip_ = nullptr;
    QPushButton* button_;
};

}  // namespace quorvalen
