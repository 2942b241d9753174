#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/config_step/alignment_start_request.h"
#include "screens/system_view/processor/system_declaration_store.h"
#include "services/audio_route_service.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quorvalen {

class CurveSection;
class EngineSection;
class HeaderSection;
class InputSourceQuestion;
class OutputGainsSection;
class PrepareProcessorCard;
class ProcessorConnection;
class StartFooter;
class SystemBuilder;
class ViasSection;

// The first step of a guided alignment: the declared ways, the measuring engine, the processor's
// input source, whether the output gains may change and the tonal curve; then the start, or the demo.
// Offers the system declared for the connected processor, never adopting it by itself.
class ConfigStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 960;
    static constexpr Millis kScroll{250};

    struct Inputs {
        Scheduler& scheduler;
        std::function<QCoro::Task<bool>()> onTestConnection;
        // Asked after a failed test: false when no service address is set up.
        std::function<bool()> hasServiceAddress;
        std::function<QCoro::Task<void>(AlignmentEngineKind, QList<AiViaConfig>)> onStartDemo;
        std::function<QCoro::Task<void>(AlignmentStartRequest)> onStart;
        bool busy = false;
        std::optional<QList<AiViaConfig>> initialVias;
        AudioRouteService* routeService = nullptr;
        SystemDeclarationStore declarations;
        std::shared_ptr<ProcessorConnection> connection;
    };

    explicit ConfigStepView(Inputs inputs, QWidget* parent = nullptr);
    ~ConfigStepView() override;

    // The flow's busy flag, on every notification of the session controller.
    void setBusy(bool busy);

    const QList<AiViaConfig>& vias() const { return vias_; }
    void setVias(QList<AiViaConfig> vias);
    AlignmentEngineKind engine() const { return engine_; }
    const std::optional<InputSource>& sourceAnswer() const { return sourceAnswer_; }
    OutputGainMode outputGains() const { return outputGains_; }
    bool isStarting() const { return starting_; }

    void selectEngine(AlignmentEngineKind engine);
    void selectCurve(const QString& curve);
    void selectViaCount(int count);
    QCoro::Task<void> testConnection();
    // Scrolls to the input-source question while it waits for an answer; otherwise hands the whole
    // configuration to the start and passes its failure on.
    QCoro::Task<void> start();

    // Where the prepare-processor card stands, under the tonal curve.
    QVBoxLayout* prepareSlot() const { return prepareSlot_; }
    QWidget* prepareAnchor() const { return prepareAnchor_; }
    PrepareProcessorCard* prepareCard() const { return prepare_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> connectedProcessorId() const;
    void onProcessorChanged();
    void refreshDeclaration();
    void refreshPullButton();
    void refresh();
    void scrollTo(QWidget* anchor);
    std::optional<InputSource> deviceSource() const;

    Inputs inputs_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::optional<QString> declaredFor_;
    // Counts the reads of the declaration; a result or a press of another read changes nothing.
    int declarationRead_ = 0;
    std::optional<QList<AiViaConfig>> declaration_;
    QList<AiViaConfig> vias_;
    OutputGainMode outputGains_ = OutputGainMode::adjust;
    QString curve_ = QStringLiteral("bass_shelf");
    double boostDb_ = 4.5;
    double trebleDb_ = 2.0;
    std::optional<bool> connectionOk_;
    bool testing_ = false;
    bool addressMissing_ = false;
    AlignmentEngineKind engine_ = AlignmentEngineKind::interface;
    AudioOutputRoute route_ = AudioOutputRoute::unknown;
    std::optional<InputSource> sourceAnswer_;
    bool starting_ = false;

    QScrollArea* scroll_;
    HeaderSection* header_;
    ViasSection* viasSection_;
    QPushButton* pull_;
    SystemBuilder* builder_;
    EngineSection* engineSection_;
    InputSourceQuestion* question_;
    OutputGainsSection* gains_;
    QWidget* curveCard_;
    CurveSection* curveSection_;
    QWidget* prepareAnchor_;
    QVBoxLayout* prepareSlot_;
    PrepareProcessorCard* prepare_;
    StartFooter* footer_;
    QWidget* viasAnchor_;
};

}  // namespace quorvalen
