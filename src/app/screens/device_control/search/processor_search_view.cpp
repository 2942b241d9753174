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

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {

// "Forget the password?": answers true for Forget; Cancel, the back action or a tap outside answer none.
class ForgetPasswordDialog : public ModalDialog {
public:
    explicit ForgetPasswordDialog(const QString& modelName)
        : title_(new QLabel(this)), text_(new QLabel(this)), cancel_(new QPushButton(this)),
          forget_(new QPushButton(this)), modelName_(modelName) {
        setObjectName("processor_forget_dialog");
        setFixedWidth(380);
        title_->setObjectName("processor_forget_title");
        text_->setObjectName("processor_forget_text");
        cancel_->setObjectName("processor_forget_cancel");
        forget_->setObjectName("processor_forget_confirm");
        text_->setWordWrap(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 16);
        column->setSpacing(10);
        column->addWidget(title_);
        column->addWidget(text_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancel_);
        buttons->addWidget(forget_);
        column->addSpacing(6);
        column->addLayout(buttons);
        connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
        connect(forget_, &QPushButton::clicked, this, [this] { finish(true); });
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
        ModalDialog::changeEvent(event);
    }

private:
    void restyle() {
        if (!hasTheme(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        title_->setText(texts::forgetTitle(this));
        text_->setText(texts::forgetText(this, modelName_));
        cancel_->setText(texts::cancel(this));
        forget_->setText(texts::forget(this));
        applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
        applyTextStyle(text_, AppTypography::bodySmall(colors.textSecondary));
        styleTextButton(cancel_, colors.accent);
        forget_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                              "border-radius: 10px; padding: 8px 16px; font-size: 14px; "
                                              "font-weight: 700; }")
                                   .arg(colors.alwaysWhite.name(), colors.danger.name()));
    }

    QLabel* title_;
    QLabel* text_;
    QPushButton* cancel_;
    QPushButton* forget_;
    QString modelName_;
};


}  // namespace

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
    connect(fade_, &FrameAnimation::ticked, this, [this] {
        if (fadeEffect_) fadeEffect_->setOpacity(fade_->value());
    });
    connect(connection_.get(), &ProcessorConnection::changed, this, [this] { rebuild(); });
    rebuild();
}

void ProcessorSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    QPointer<ProcessorSearchView> self(this);
    scheduler_.singleShot(Millis(0), [self] {
        if (self && self->isVisible()) self->connection_->ensureScan();
    });
}

QString ProcessorSearchView::signature() const {
    const ProcessorConnection& c = *connection_;
    QString key = QString::number(int(c.status())) + QLatin1Char('/') + c.error().value_or(QString()) +
                  QLatin1Char('/') + QString::number(generation_);
    switch (c.status()) {
        case ProcessorStatus::scanning:
        case ProcessorStatus::lost:
            key += c.isSearching() ? QStringLiteral("/searching") : QStringLiteral("/ended");
            key += scanListKey(c.processors());
            break;
        case ProcessorStatus::failed:
            key += QLatin1Char('/') + QString::number(c.scanFailure() ? int(*c.scanFailure()) : -1);
            break;
        case ProcessorStatus::connecting:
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
    if (current_ && key == shownSignature_) {
        if (connecting_) connecting_->refresh();
        return;
    }
    shownSignature_ = key;
    const int status = int(connection_->status());
    const bool statusChanged = status != shownStatus_;
    shownStatus_ = status;
    if (current_) {
        layout_->removeWidget(current_);
        current_->hide();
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
        effect->setOpacity(fade_->value());
    }
}

QWidget* ProcessorSearchView::makeView() {
    connecting_ = nullptr;
    switch (connection_->status()) {
        case ProcessorStatus::ready: {
            auto* empty = new QWidget(this);
            empty->setObjectName("processor_search_empty");
            return empty;
        }
        case ProcessorStatus::nothingFound:
            return new NothingFoundView([c = connection_] { c->startScan(); }, this);
        case ProcessorStatus::failed: {
            auto* card = new SearchFailedCard(searchFailureSign(connection_->scanFailure()),
                                              connection_->error().value_or(texts::couldNotConnect(this)),
                                              QStringLiteral("processor_search_failed_text"),
                                              [c = connection_] { c->startScan(); }, this);
            card->setObjectName("processor_search_failed");
            return card;
        }
        case ProcessorStatus::connecting: {
            auto* connecting = new ConnectingProcessor(connection_, scheduler_, this);
            connecting_ = connecting;
            return connecting;
        }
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
    const QuorvalenTheme* colors = hasTheme(this) ? &QuorvalenTheme::of(this) : nullptr;
    if (connection_->error()) {
        auto* error = new QLabel(*connection_->error(), content);
        error->setObjectName("processor_search_error");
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
        connect(retry, &QPushButton::clicked, this, [c = connection_] { c->startScan(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return scroll;
}

void ProcessorSearchView::connectProcessor(const DiscoveredProcessor& processor) {
    if (connectInProgress_) return;
    connectInProgress_ = true;
    QPointer<ProcessorSearchView> self(this);
    auto flow = connectProcessorWithPassword(this, connection_, processor);
    detach(
        [](QCoro::Task<void> flow, QPointer<ProcessorSearchView> self) -> QCoro::Task<void> {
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
            QObject::connect(button, &QToolButton::clicked, self, [self, processor] {
                if (self) self->forget(processor);
            });
            slot->layout()->addWidget(button);
        }(std::move(asking), slot, self, processor),
        "processor_search");
    return holder;
}

void ProcessorSearchView::forget(const DiscoveredProcessor& processor) {
    QPointer<ProcessorSearchView> self(this);
    auto* dialog = new ForgetPasswordDialog(processorModelName(processor));
    auto asking = ModalDialog::open(this, dialog, QStringLiteral("processor_forget"));
    detach(
        [](QCoro::Task<std::optional<QVariant>> asking, QPointer<ProcessorSearchView> self,
           std::shared_ptr<ProcessorConnection> connection, QString remoteId) -> QCoro::Task<void> {
            const std::optional<QVariant> answer = co_await std::move(asking);
            if (!answer || !answer->toBool()) co_return;
            auto forgetting = connection->forgetPassword(remoteId);
            co_await std::move(forgetting);
            if (!self || !self->isVisible()) co_return;
            ++self->generation_;
            self->rebuild();
        }(std::move(asking), self, connection_, processor.remoteId),
        "processor_search");
}

}  // namespace quorvalen
