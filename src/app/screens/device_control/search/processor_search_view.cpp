/*
 * Shows the search for a processor as one child widget that is swapped whenever what it shows
 * would change. Each change of the connection runs rebuild(), which compares signature() with the
 * one last shown and asks makeView() for a new widget only if they differ. The first show asks for
 * a scan, and later actions go back to the connection, whose signal leads to rebuild() again.
 * Waiting coroutines and timers hold the view through a QPointer, since it can be destroyed before
 * they resume.
 */
#include "screens/device_control/search/processor_search_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/search/connecting_processor.h"
#include "screens/device_control/search/device_card.h"
#include "screens/device_control/search/processor_password_dialog.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/scan_view.h"
#include "screens/device_control/search/search_stopped_card.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/processor_connection.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/modal_dialog.h"
#include "widgets/plain_text_label.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

namespace texts = processor_search_texts;

ProcessorSearchView::ProcessorSearchView(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                                         QWidget* parent)
    : QWidget(parent),
      connection_(std::move(connection)),
      scheduler_(scheduler),
      layout_(new QVBoxLayout(this)),
      fade_(new FrameAnimation(scheduler, Millis(220), this)) {
    setObjectName("processor_search_view");
    layout_->setContentsMargins(0, 0, 0, 0);
    fade_->setValue(1);
    // The effect belongs to the view it was set on and dies with it, so the QPointer is empty when
    // a tick comes after that view was deleted.
    connect(fade_, &FrameAnimation::ticked, this, [this] {
        if (fadeEffect_) fadeEffect_->setOpacity(fade_->value());
    });
    // Passing this as the context ends the subscription with the widget, although the shared
    // connection can live on.
    connect(connection_.get(), &ProcessorConnection::changed, this, [this] { rebuild(); });
    rebuild();
}

void ProcessorSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    // Set before the scan is asked for, so hiding and showing the widget again does not ask a
    // second time.
    started_ = true;
    QPointer<ProcessorSearchView> self(this);
    // The scan is asked for from a timer rather than inside the show event. The widget can be
    // destroyed or hidden in between, so both are checked again.
    scheduler_.singleShot(Millis(0), [self] {
        if (self && self->isVisible()) self->connection_->ensureScan();
    });
}

// True only while the minimum time runs and the search has already ended without a result. With a
// click at 10000 ms and a failure at 10050 ms it stays true until 11200 ms, and then the failed
// card may appear. In the other statuses the normal view is shown at once, even within that time.
bool ProcessorSearchView::showingSearchAgain() const {
    if (!searchAgainUntil_ || scheduler_.now() >= *searchAgainUntil_) return false;
    const ProcessorStatus status = connection_->status();
    return status == ProcessorStatus::failed || status == ProcessorStatus::nothingFound;
}

void ProcessorSearchView::searchAgain() {
    // Set before startScan(), so that a change signalled from within that call already finds the
    // time running.
    searchAgainUntil_ = scheduler_.now() + kSearchAgainShown;
    // A timer left from an earlier click would otherwise end the new waiting time too early.
    searchAgainTimer_.cancel();
    QPointer<ProcessorSearchView> self(this);
    // The end of the waiting time is no change of the connection, so the timer has to rebuild by
    // itself to bring up the card that was held back.
    searchAgainTimer_ = scheduler_.singleShot(kSearchAgainShown, [self] {
        if (!self) return;
        self->searchAgainUntil_.reset();
        self->rebuild();
    });
    connection_->startScan();
    rebuild();
}

// Collects in one string what the view depends on. Anything newly shown by makeView() has to enter
// this key too, or rebuild() will keep the old widget when it changes.
QString ProcessorSearchView::signature() const {
    const ProcessorConnection& c = *connection_;
    // One fixed key for the whole waiting time, so changes of the error or the failure do not
    // restart the radar.
    if (showingSearchAgain()) return QStringLiteral("search_again");
    // The generation is part of the key so that forget() can force a new view while the connection
    // itself reports nothing different.
    QString key = QString::number(int(c.status())) + QLatin1Char('/') + c.error().value_or(QString()) +
                  QLatin1Char('/') + QString::number(generation_);
    switch (c.status()) {
        case ProcessorStatus::scanning:
        case ProcessorStatus::lost:
            // The end of the search counts as a change because the retry button under the cards
            // appears only then.
            key += c.isSearching() ? QStringLiteral("/searching") : QStringLiteral("/ended");
            key += scanListKey(c.processors());
            break;
        case ProcessorStatus::failed:
            // No failure kind is written as -1.
            key += QLatin1Char('/') + QString::number(c.scanFailure() ? int(*c.scanFailure()) : -1);
            key += QLatin1Char('/') + searchFailureHint(this, c.scanFailure());
            break;
        case ProcessorStatus::connecting:
            // Replaces the key instead of adding to it, which drops the error and the generation.
            // The connecting widget therefore stays in place for the whole attempt and is updated
            // through refresh().
            key = QString::number(int(c.status()));
            break;
        case ProcessorStatus::ready:
        case ProcessorStatus::nothingFound:
            break;
    }
    return key;
}

void ProcessorSearchView::rebuild() {
    const QString key = signature();
    // current_ is null on the first call, so that call goes on to build a view whatever the key
    // is.
    if (current_ && key == shownSignature_) {
        if (connecting_) connecting_->refresh();
        return;
    }
    shownSignature_ = key;
    // The search "Search again" shows counts as a status of its own, so the card that follows it fades in.
    const int status = showingSearchAgain() ? -2 : int(connection_->status());
    // shownStatus_ starts at -1 and the repeated search counts as -2. Going from -2 to the failed
    // status is a change and fades in, while going to -2 is a change that the test for >= 0 below
    // keeps from fading.
    const bool statusChanged = status != shownStatus_;
    shownStatus_ = status;
    if (current_) {
        layout_->removeWidget(current_);
        current_->hide();
        // The rebuild can come from a click on a button inside this very widget, so it must not be
        // deleted before that click has been handled.
        current_->deleteLater();
    }
    QWidget* view = makeView();
    current_ = view;
    layout_->addWidget(view);
    if (statusChanged && shownStatus_ >= 0) {
        auto* effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
        fadeEffect_ = effect;
        playFromStart(*fade_);
        // Applied at once, because waiting for the first tick could let the new view be painted at
        // full opacity first.
        effect->setOpacity(fade_->value());
    }
}

QWidget* ProcessorSearchView::makeView() {
    // Cleared first, so rebuild() does not refresh a connecting widget that is only waiting for
    // its deletion.
    connecting_ = nullptr;
    if (showingSearchAgain()) return makeSearchAgainColumn();
    QPointer<ProcessorSearchView> self(this);
    auto retry = [self] {
        if (self) self->searchAgain();
    };
    switch (connection_->status()) {
        case ProcessorStatus::ready: {
            // An empty widget rather than null, because rebuild() takes a null current_ as a
            // reason to build again.
            auto* empty = new QWidget(this);
            empty->setObjectName("processor_search_empty");
            return empty;
        }
        case ProcessorStatus::nothingFound:
            return new NothingFoundView(retry, this);
        case ProcessorStatus::failed: {
            auto* card = new SearchFailedCard(searchFailureSign(connection_->scanFailure()),
                                              connection_->error().value_or(texts::couldNotConnect(this)),
                                              QStringLiteral("processor_search_failed_text"), retry, this,
                                              searchFailureHint(this, connection_->scanFailure()));
            card->setObjectName("processor_search_failed");
            return card;
        }
        case ProcessorStatus::connecting: {
            auto* connecting = new ConnectingProcessor(connection_, scheduler_, this);
            connecting_ = connecting;
            return connecting;
        }
        // A lost connection shows the same column as a scan, with the error, if there is one,
        // above the radar.
        case ProcessorStatus::scanning:
        case ProcessorStatus::lost:
            return makeScanColumn();
    }
    return new QWidget(this);
}

QWidget* ProcessorSearchView::makeScanColumn() {
    auto* scroll = new QScrollArea(this);
    QVBoxLayout* column = addScrollingColumn(scroll, QStringLiteral("processor_search_scroll"));
    QWidget* content = scroll->widget();
    // Null without a theme; the widgets are still made and only their styling is left out.
    const QuorvalenTheme* colors = hasTheme(this) ? &QuorvalenTheme::of(this) : nullptr;
    if (connection_->error()) {
        auto* error = new QLabel(*connection_->error(), content);
        error->setObjectName("processor_search_error");
        // Keeps markup characters in an error message from being read as rich text.
        error->setTextFormat(Qt::PlainText);
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        if (colors) applyTextStyle(error, AppTypography::body(colors->danger));
        column->addWidget(error);
        column->addSpacing(10);
    }
    QPointer<ProcessorSearchView> self(this);
    const QList<DiscoveredProcessor>& found = connection_->processors();
    auto* scan = new ScanView(
        found, [self](const DiscoveredProcessor& p) { if (self) self->connectProcessor(p); },
        [self](const DiscoveredProcessor& p) -> QWidget* { return self ? self->passwordAction(p) : nullptr; },
        scheduler_, cardsShown_, content);
    // Added only after the ScanView is built, since it reads the set in its constructor; adding
    // them earlier would leave new cards without their entry motion. Ids are not removed here, so
    // a rebuild after a changed signal strength does not play the motion again.
    for (const DiscoveredProcessor& p : found) cardsShown_.insert(p.remoteId);
    addCentred(column, scan);
    if (!connection_->isSearching() && !found.isEmpty()) {
        auto* retry = new QPushButton(content);
        retry->setObjectName("processor_scan_retry");
        retry->setText(texts::searchAgain(this));
        retry->setCursor(Qt::PointingHandCursor);
        if (colors) {
            retry->setIcon(lineIcon(LineIconKind::restart, colors->accent, 18));
            styleTextButton(retry, colors->accent);
        }
        // Starts the scan directly and not through searchAgain(), so the minimum showing time does
        // not apply here. The lambda keeps its own share of the connection.
        connect(retry, &QPushButton::clicked, this, [c = connection_] { c->startScan(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return scroll;
}

// The search that "Search again" started, with nothing found yet and no error above it.
QWidget* ProcessorSearchView::makeSearchAgainColumn() {
    auto* scroll = new QScrollArea(this);
    QVBoxLayout* column = addScrollingColumn(scroll, QStringLiteral("processor_search_again"));
    // With an empty list no card is made, so the empty actions are not called.
    addCentred(column, new ScanView({}, {}, {}, scheduler_, cardsShown_, scroll->widget()));
    column->addStretch(1);
    return scroll;
}

void ProcessorSearchView::connectProcessor(const DiscoveredProcessor& processor) {
    if (connectInProgress_) return;
    // Set before the flow is created, because a QCoro task starts running inside the call that
    // creates it.
    connectInProgress_ = true;
    QPointer<ProcessorSearchView> self(this);
    auto flow = connectProcessorWithPassword(this, connection_, processor);
    // The coroutine gets its values as parameters, which are copied or moved into its frame.
    // Captures would belong to the temporary lambda and be gone when the coroutine resumes.
    detach(
        [](QCoro::Task<void> flow, QPointer<ProcessorSearchView> self) -> QCoro::Task<void> {
            // Clears the flag in a destructor, so connecting becomes possible again when the flow
            // ends normally and also when it throws.
            struct Clear {
                QPointer<ProcessorSearchView> view;
                ~Clear() {
                    if (view) view->connectInProgress_ = false;
                }
            } clear{self};
            co_await std::move(flow);
        }(std::move(flow), self),
        "processor_search");
}

// Returns an empty slot at once and adds the forget button later, if the connection answers that a
// password is saved. The slot has no parent yet, so the caller has to place it.
QWidget* ProcessorSearchView::passwordAction(const DiscoveredProcessor& processor) {
    auto* holder = new QWidget;
    holder->setObjectName("processor_forget_slot");
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> slot(holder);
    QPointer<ProcessorSearchView> self(this);
    auto asking = connection_->hasSavedPassword(processor.remoteId);
    detach(
        [](QCoro::Task<bool> asking, QPointer<QWidget> slot, QPointer<ProcessorSearchView> self,
           DiscoveredProcessor processor) -> QCoro::Task<void> {
            const bool saved = co_await std::move(asking);
            // A rebuild during the wait can have deleted the card together with its slot.
            if (!saved || !slot || !self) co_return;
            auto* button = new QToolButton(slot);
            button->setObjectName("processor_forget_" + processor.remoteId);
            button->setToolTip(texts::forgetTooltip(self));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setIconSize(QSize(20, 20));
            if (hasTheme(self))
                button->setIcon(lineIcon(LineIconKind::keyOff, QuorvalenTheme::of(self).textSecondary, 20));
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
            // The processor is captured by value, as the list it came from can change before the
            // click.
            QObject::connect(button, &QToolButton::clicked, self, [self, processor] {
                if (self) self->forget(processor);
            });
            slot->layout()->addWidget(button);
        }(std::move(asking), slot, self, processor),
        "processor_search");
    return holder;
}

// Asks for confirmation, removes the saved password and then rebuilds the cards.
void ProcessorSearchView::forget(const DiscoveredProcessor& processor) {
    QPointer<ProcessorSearchView> self(this);
    auto* dialog = new QuestionDialog(QStringLiteral("processor_forget"),
                                      {texts::forgetTitle(this), texts::forgetText(this, processorModelName(processor)),
                                       texts::cancel(this), texts::forget(this)},
                                      QuestionDialog::Tone::danger);
    auto asking = ModalDialog::open(this, dialog, QStringLiteral("processor_forget"));
    detach(
        [](QCoro::Task<std::optional<QVariant>> asking, QPointer<ProcessorSearchView> self,
           std::shared_ptr<ProcessorConnection> connection, QString remoteId) -> QCoro::Task<void> {
            const std::optional<QVariant> answer = co_await std::move(asking);
            // A dialog closed without an answer counts as a no, and the password stays.
            if (!answer || !answer->toBool()) co_return;
            // Goes through the coroutine's own share of the connection, so a confirmed removal is
            // carried out even if the view was destroyed meanwhile.
            auto forgetting = connection->forgetPassword(remoteId);
            co_await std::move(forgetting);
            if (!self || !self->isVisible()) co_return;
            // Saved passwords are not part of the signature. Without a new generation rebuild()
            // would find the same key and leave the forget button on the card.
            ++self->generation_;
            self->rebuild();
        }(std::move(asking), self, connection_, processor.remoteId),
        "processor_search");
}

}  // namespace quorvalen
