/*
 * Shows a scrim with a glowing card while the activity has a message, and accepts pointer, wheel
 * and key events so that they do not travel on to the parent. Signals of the activity drive it:
 * onActivity shows or hides the layer, and explain unfolds the text, which a press does too.
 * Together with take they end in rebuildExplanation, which works out texts and visibility from the
 * activity and the flags explaining_ and wayOutTaken_. Of the two frame animations one goes to the
 * card's drawing and the other feeds applyFade.
 */
#include "widgets/processor_activity_modal.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "widgets/ai_head_to_dsp_painter.h"
#include "widgets/frame_animation.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

constexpr int kBlockWidth = 288;

void styleText(QLabel* label, double size, int weight, const QColor& color) {
    QFont font = label->font();
    // The size is cut to whole pixels, so 13.5 would give 13.
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

ActivityCard::ActivityCard(FrameAnimation* flow, QWidget* explanation, QWidget* parent)
    : QWidget(parent), drawing_(new AiHeadToDspPainter(flow, this)) {
    setObjectName("processor_activity_card");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(drawing_, 0, Qt::AlignHCenter);
    layout->addWidget(explanation, 0, Qt::AlignHCenter);
    // The card stays at its size hint, so the stretches around it take up the spare room instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActivityCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 6 leaves room for the glow: ring 6 grows the box back to exactly the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    // A soft glow in rings around the card.
    for (int ring = 6; ring >= 1; --ring) {
        QColor glow = colors.success;
        // The rings are filled whole and overlap, so the glow thickens inwards: the outermost
        // pixel gets one coat of 0.035, the one next to the box six, together about 0.19. The card
        // goes on last to cover their middles.
        glow.setAlphaF(0.035f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawRoundedRect(box.adjusted(-ring, -ring, ring, ring), 16 + ring, 16 + ring);
    }
    QColor edge = colors.success;
    edge.setAlphaF(0.45f);
    painter.setBrush(colors.surface);
    painter.setPen(QPen(edge, 1));
    painter.drawRoundedRect(box, 16, 16);
}

// The initialisers build on each other: explanation_ is the parent of the labels and the button,
// and card_ takes flow_ and explanation_. Members are initialised in the order the class declares
// them, so those two must be declared before their users.
ProcessorActivityLayer::ProcessorActivityLayer(Scheduler& scheduler, ProcessorActivity& activity, QWidget* parent)
    : QWidget(parent),
      activity_(activity),
      flow_(new FrameAnimation(scheduler, kFlowPeriod, this)),
      fade_(new FrameAnimation(scheduler, kFadeIn, this)),
      scroll_(new QScrollArea(this)),
      explanation_(new QWidget),
      message_(centredPlainLabel(explanation_, "processor_activity_message")),
      reason_(centredPlainLabel(explanation_, "processor_activity_reason")),
      wayOutButton_(new QPushButton(explanation_)),
      takenNote_(centredPlainLabel(explanation_, "processor_activity_way_out_taken")),
      card_(new ActivityCard(flow_, explanation_)) {
    setObjectName("processor_activity_layer");
    setFocusPolicy(Qt::StrongFocus);
    explanation_->setObjectName("processor_activity_explanation");
    explanation_->setFixedWidth(kBlockWidth);
    wayOutButton_->setObjectName("processor_activity_way_out");
    auto* block = new QVBoxLayout(explanation_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    block->addWidget(message_);
    block->addWidget(reason_);
    block->addWidget(wayOutButton_, 0, Qt::AlignHCenter);
    block->addWidget(takenNote_);
    // The way out is fetched at the click, so one that changed since construction is the one
    // taken.
    connect(wayOutButton_, &QPushButton::clicked, this, [this] { take(activity_.wayOut()); });

    auto* content = new QWidget;
    content->setObjectName("processor_activity_content");
    auto* centring = new QVBoxLayout(content);
    centring->addStretch();
    centring->addWidget(card_, 0, Qt::AlignHCenter);
    centring->addStretch();
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet("background: transparent;");
    scroll_->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns background filling on for its widget, so this has to come after
    // it or the content would hide the scrim.
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    connect(fade_, &FrameAnimation::ticked, this, &ProcessorActivityLayer::applyFade);
    connect(&activity_, &ProcessorActivity::messageChanged, this, &ProcessorActivityLayer::onActivity);
    connect(&activity_, &ProcessorActivity::explanationsChanged, this, &ProcessorActivityLayer::explain);
    connect(&activity_, &ProcessorActivity::wayOutChanged, this, &ProcessorActivityLayer::rebuildExplanation);
    applyTheme();
    // The activity may already have a message when the layer is built, and no signal would
    // announce it.
    onActivity();
}

// QObject would drop these connections only in its own destructor, when the members of this class
// are already gone; cutting them first keeps a late signal from reaching them.
ProcessorActivityLayer::~ProcessorActivityLayer() { disconnect(&activity_, nullptr, this, nullptr); }

double ProcessorActivityLayer::opacity() const { return fadeEffect_ ? fadeEffect_->opacity() : 1.0; }

void ProcessorActivityLayer::onActivity() {
    const bool raised = activity_.message().has_value();
    if (!raised) {
        // Both flags are reset so that the next activity starts unexplained and with its way out
        // still on offer.
        explaining_ = false;
        wayOutTaken_ = false;
        flow_->stop();
        fade_->stop();
        hide();
        rebuildExplanation();
        return;
    }
    flow_->repeat();
    // A message that changes while the layer is up only renews the text; fade and focus start once
    // per showing. isHidden tells the layer's own state, so a parent that is not on screen does
    // not restart them.
    if (isHidden()) {
        show();
        raise();
        fade_->setValue(0);
        if (MotionSettings::animationsEnabled())
            fade_->animateTo(1);
        else
            fade_->setValue(1);
        setFocus(Qt::OtherFocusReason);
    }
    rebuildExplanation();
}

void ProcessorActivityLayer::explain() {
    if (!activity_.message() || explaining_) return;
    explaining_ = true;
    rebuildExplanation();
}

void ProcessorActivityLayer::take(const ProcessorActivityWayOutPtr& wayOut) {
    if (!wayOut) return;
    // The flag and the display change before the callback runs, so whatever onTake does to the
    // activity finds the way out already marked as taken.
    wayOutTaken_ = true;
    rebuildExplanation();
    if (wayOut->onTake) wayOut->onTake();
}

void ProcessorActivityLayer::rebuildExplanation() {
    explanation_->setVisible(explaining_);
    const ProcessorActivityWayOutPtr& wayOut = activity_.wayOut();
    message_->setText(activity_.message().value_or(QString()));
    const AppLocalizations* table = AppLocalizations::of(this);
    reason_->setText((table ? *table : currentL10n()).processorActivityLeavingWaits());
    // The reason gives way only to a way out without a note. With a note, message, reason and
    // button show first, then the note replaces the button; without one, message and button show
    // first, then the message alone. With no way out, message and reason show.
    reason_->setVisible(!wayOut || wayOut->takenNote.has_value());
    wayOutButton_->setVisible(wayOut && !wayOutTaken_);
    wayOutButton_->setText(wayOut ? wayOut->label : QString());
    takenNote_->setVisible(wayOut && wayOutTaken_ && wayOut->takenNote);
    takenNote_->setText(wayOut && wayOut->takenNote ? *wayOut->takenNote : QString());
    // Hidden or reworded labels change the card's size hint, so it is resized to match.
    card_->adjustSize();
}

void ProcessorActivityLayer::applyFade() {
    const double value = easeOut(fade_->value());
    if (value >= 1.0) {
        // Removing the effect deletes it, so fadeEffect_ is cleared along with it; opacity() then
        // reports 1.
        if (fadeEffect_) setGraphicsEffect(nullptr);
        fadeEffect_ = nullptr;
    } else {
        if (!fadeEffect_) {
            fadeEffect_ = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(fadeEffect_);
        }
        fadeEffect_->setOpacity(value);
    }
}

void ProcessorActivityLayer::applyTheme() {
    // Outside any theme scope yet: themed once it is placed.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    card_->drawing()->setColors({colors.success, colors.alwaysWhite, colors.puckBody});
    styleText(message_, 15, 600, colors.textPrimary);
    styleText(reason_, 13, 400, colors.textSecondary);
    styleText(takenNote_, 13, 400, colors.textPrimary);
    QPalette button = wayOutButton_->palette();
    button.setColor(QPalette::Button, colors.buttonFill);
    button.setColor(QPalette::ButtonText, colors.onButtonFill);
    wayOutButton_->setPalette(button);
    update();
}

void ProcessorActivityLayer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    if (event->type() == QEvent::LanguageChange) rebuildExplanation();
    QWidget::changeEvent(event);
}

void ProcessorActivityLayer::paintEvent(QPaintEvent*) {
    QColor scrim = QuorvalenTheme::of(this).scrim;
    // This replaces the theme colour's own alpha: 138 of 255 is about 54 percent.
    scrim.setAlpha(138);
    QPainter(this).fillRect(rect(), scrim);
}

// Every pointer event ends here; a press anywhere but on the way out asks for the explanation.
void ProcessorActivityLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    explain();
}

void ProcessorActivityLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ProcessorActivityLayer::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void ProcessorActivityLayer::wheelEvent(QWheelEvent* event) { event->accept(); }

// Keys that a focused child leaves unhandled climb to its parents and end here.
void ProcessorActivityLayer::keyPressEvent(QKeyEvent* event) { event->accept(); }

// Keyboard focus stays inside the layer while it is up.
bool ProcessorActivityLayer::focusNextPrevChild(bool) {
    // Tab and Shift+Tab lead to the same place, the button if it is showing and otherwise the
    // layer. Returning true tells Qt that the focus move is done, so it does not look for a widget
    // outside.
    if (wayOutButton_->isVisibleTo(this) && explanation_->isVisibleTo(this)) {
        wayOutButton_->setFocus(Qt::TabFocusReason);
    } else {
        setFocus(Qt::TabFocusReason);
    }
    return true;
}

}  // namespace quorvalen
