#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/services/discovered_processor.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace quorvalen {

class ConnectingProcessor;
class FrameAnimation;
class ProcessorConnection;

// Search and connect over the app-wide connection: the search with its cards, the connection in
// progress, nothing found or failed; it holds no processor state of its own and follows every
// change of the connection. Nothing is shown while the processor is ready.
class ProcessorSearchView : public QWidget {
    Q_OBJECT
public:
    // After "Search again" the search shows at least this long, so a search that fails at once is seen to run.
    static constexpr Millis kSearchAgainShown{1200};

    ProcessorSearchView(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                        QWidget* parent = nullptr);

    bool connectInProgress() const { return connectInProgress_; }
    // The connect action of the cards: one connect at a time.
    void connectProcessor(const DiscoveredProcessor& processor);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* makeView();
    QWidget* makeScanColumn();
    QWidget* makeSearchAgainColumn();
    void searchAgain();
    bool showingSearchAgain() const;
    QWidget* passwordAction(const DiscoveredProcessor& processor);
    void forget(const DiscoveredProcessor& processor);
    QString signature() const;

    std::shared_ptr<ProcessorConnection> connection_;
    Scheduler& scheduler_;
    QVBoxLayout* layout_;
    QPointer<QWidget> current_;
    QPointer<ConnectingProcessor> connecting_;
    QString shownSignature_;
    int shownStatus_ = -1;
    QSet<QString> cardsShown_;
    FrameAnimation* fade_;
    QPointer<QGraphicsOpacityEffect> fadeEffect_;
    bool connectInProgress_ = false;
    bool started_ = false;
    int generation_ = 0;
    std::optional<Millis> searchAgainUntil_;
    TimerHandle searchAgainTimer_;
};

}  // namespace quorvalen
