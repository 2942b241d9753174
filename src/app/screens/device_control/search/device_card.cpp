/*
 * Builds the card for one found processor and turns a click on it into the connect callback.
 * Whether the processor is controllable is worked out once in the constructor and then decides the
 * cursor, the button, the extra note, the frame colour and whether activate() does anything. Both
 * the button and a release on the card go through activate(), so that check can't be bypassed by
 * either path. Texts and colours are set only in restyle(), which runs at the end of construction
 * and again on palette or parent changes.
 */
#include "screens/device_control/search/device_card.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/search/signal_bars.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/slide_in_effect.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace texts = processor_search_texts;


bool isControllableProcessor(const DiscoveredProcessor& processor) {
    return processor.profile && processor.profile->isControllable();
}

// With the default fallback, a processor without profile and name gives an empty string, so
// callers that build sentences from it get no name.
QString processorModelName(const DiscoveredProcessor& processor, const QString& fallback) {
    if (processor.profile) return processor.profile->modelName;
    return processor.name.isEmpty() ? fallback : processor.name;
}

// processor_ is declared before controllable_ and bars_, so it is initialised first. Both read the
// member because the parameter has been moved from by then; reordering the fields would break
// this.
DeviceCard::DeviceCard(DiscoveredProcessor processor, std::function<void(const DiscoveredProcessor&)> onConnect,
                       QWidget* trailing, Scheduler& scheduler, bool animateEntry, QWidget* parent)
    : FramedCard(scheduler, Millis(200), parent),
      processor_(std::move(processor)),
      onConnect_(std::move(onConnect)),
      controllable_(isControllableProcessor(processor_)),
      outer_(new QVBoxLayout(this)),
      bars_(new SignalBars(processor_.rssi, this)),
      model_(new QLabel(this)),
      display_(new QLabel(this)),
      connect_(new QPushButton(this)) {
    setObjectName("scan_connect_" + processor_.remoteId);
    setAttribute(Qt::WA_Hover);
    if (controllable_) setCursor(Qt::PointingHandCursor);
    model_->setObjectName("device_card_model");
    display_->setObjectName("device_card_name");
    connect_->setObjectName("device_card_connect");
    connect_->setEnabled(controllable_);
    connect_->setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(bars_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(model_);
    names->addWidget(display_);
    // The note exists only on cards that can't be controlled; elsewhere controlOnly_ stays null,
    // which restyle() checks.
    if (!controllable_) {
        controlOnly_ = new QLabel(this);
        controlOnly_->setObjectName("device_card_control_only");
        controlOnly_->setWordWrap(true);
        names->addWidget(controlOnly_);
    }
    row->addLayout(names, 1);
    // Reparenting gives the card ownership of the widget, so it is deleted with the card. Null
    // simply leaves the place out.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    row->addWidget(connect_, 0, Qt::AlignVCenter);
    outer_->addLayout(row);
    connect(connect_, &QPushButton::clicked, this, [this] { activate(); });

    outer_->setContentsMargins(14, 12, 14, 12);
    slideIn(this, scheduler, Millis(240), SlideDistance{12, 0}, animateEntry);
    restyle();
}

void DeviceCard::activate() {
    if (!controllable_ || !onConnect_) return;
    // The local copy keeps the callable alive until it returns, even if the call destroys this
    // card and onConnect_ with it. The argument still refers to the card's own member, so work
    // that may outlast the card has to take the processor by value, as
    // connectProcessorWithPassword() does.
    auto callback = onConnect_;
    callback(processor_);
}

void DeviceCard::mouseReleaseEvent(QMouseEvent* event) {
    FramedCard::mouseReleaseEvent(event);
    // Checking the position lets the user cancel by dragging off the card before releasing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void DeviceCard::changeEvent(QEvent* event) {
    FramedCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

void DeviceCard::restyle() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    setFill(colors.surface);
    setFrame(controllable_ ? withAlphaF(colors.accent, 0.4) : colors.border);
    const QString fallback = texts::tolvarProcessor(this);
    const QString display = processor_.name.isEmpty() ? fallback : processor_.name;
    // Without a profile both labels show the same text: a processor advertising "AMP-1" reads
    // "AMP-1" twice, and an unnamed one shows the generic name twice.
    model_->setText(processor_.profile ? processor_.profile->modelName : display);
    display_->setText(display);
    applyTextStyle(model_, AppTypography::labelNormal(colors.textPrimary));
    applyTextStyle(display_, AppTypography::bodySmall(colors.textSecondary));
    if (controlOnly_) {
        controlOnly_->setText(texts::controlOnly(this));
        applyTextStyle(controlOnly_, AppTypography::bodySmall(colors.textPrimary));
    }
    connect_->setText(texts::connect(this));
    stylePrimaryButton(connect_, colors);
}

}  // namespace quorvalen
