/*
 * Draws one A/B comparison and reports every click through the functions in its props. setProps()
 * stores the props and calls render(), which updates the fixed widgets and creates a new
 * ChoicePair when the comparison number changes. Resize and palette events call render() again
 * from the stored props, so it has to give the same picture when repeated. Progress takes its own
 * way: render() sets a target on two animated values, and their changed signals move the percent
 * badge and the tube. Voting stays disabled until both sides have been heard.
 */
#include "screens/sound_profile/screen/sound_profile_session_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_choice_panel.h"
#include "screens/sound_profile/widgets/animated_value.h"
#include "screens/sound_profile/widgets/centred_scroll_column.h"
#include "screens/sound_profile/widgets/neon_panel.h"
#include "screens/sound_profile/widgets/neon_progress_tube.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr int kMaxWidth = 960;
constexpr int kPanelPadding = 20;
constexpr int kNarrowPadding = 8;
// Below this width the panel padding drops from 20 to 8, leaving the options more room.
constexpr int kNarrow = 400;

const auto sessionRgba = &ProfileNeon::css;

// Draws a new comparison fading in while it slides in from the right by 12 % of its width.
class SlideFromTheSide : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setProgress(double t) {
        progress_ = t;
        update();
    }

protected:
    // The picture is drawn shifted to the right, so the area grows by the largest shift; a 500
    // wide widget gets 60 more. Without it the moving edge would be cut off.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, 0.12 * rect.width(), 0); }
    void draw(QPainter* painter) override {
        // At the end the source is painted directly, with no pixmap in between.
        if (progress_ >= 1) return drawSource(painter);
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(progress_);
        // The shift goes through the easing while the opacity follows the raw progress, so
        // position and fade run at different rates.
        const double shift = 0.12 * sourceBoundingRect().width() * (1 - NeonEasing::easeOutCubic(progress_));
        painter->drawPixmap(offset + QPointF(shift, 0), picture);
        painter->restore();
    }

private:
    double progress_ = 0;
};

// With animations off no effect is installed and the widget simply appears. The clock and the
// effect both belong to the widget, so deleting a pair in the middle of its slide takes them
// along.
void slideInFromTheSide(QWidget* widget, Scheduler& scheduler) {
    if (!MotionSettings::animationsEnabled()) return;
    auto* clock = new FrameAnimation(scheduler, SoundProfileSessionView::kTransition, widget);
    auto* effect = new SlideFromTheSide(widget);
    widget->setGraphicsEffect(effect);
    // A widget deletes its graphics effect when another replaces it, so the tick holds the effect
    // through a QPointer and stops when it is gone.
    QObject::connect(clock, &FrameAnimation::ticked, widget, [widget, clock, effect = QPointer<SlideFromTheSide>(effect)] {
        if (!effect) return;
        effect->setProgress(clock->value());
        if (clock->value() >= 1) {
            // Removing the effect deletes it and returns the widget to normal painting. The clock
            // is still emitting its signal here, so its own deletion has to wait for the event
            // loop.
            widget->setGraphicsEffect(nullptr);
            clock->deleteLater();
        }
    });
    // The start value is set first so that the run covers the whole way from 0 to 1.
    clock->setValue(0);
    clock->animateTo(1);
}

}  // namespace

// "Play A and B at least once" or "Both options were heard" on a faint box in its colour.
class SoundProfileSessionView::VoteStatus : public QWidget {
public:
    explicit VoteStatus(QWidget* parent)
        : QWidget(parent), icon_(new LineIcon(LineIconKind::headphones, 16, this)), text_(new QLabel(this)) {
        setObjectName("sound_profile_vote_status");
        text_->setObjectName("sound_profile_vote_status_text");
        text_->setWordWrap(true);
        text_->setAlignment(Qt::AlignCenter);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        row->addWidget(text_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        // The box takes the width it is given; the text fits itself to it.
        setMinimumWidth(1);
    }
    // This name hides QWidget::show() for calls through a VoteStatus pointer. The fit comes after
    // text and style because it measures the label as it then stands.
    void show(bool canVote, const QString& text, const QColor& color) {
        canVote_ = canVote;
        color_ = color;
        icon_->setKind(canVote ? LineIconKind::checkCircle : LineIconKind::headphones);
        icon_->setColor(color);
        text_->setText(text);
        applyTextStyle(text_, AppTypography::bodySmall(color));
        fitText();
        update();
    }
    LineIcon* icon() const { return icon_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitText();
    }
    // One line while it fits beside the icon, wrapped only when the box is too narrow.
    void fitText() {
        // Margins, icon and spacing come off the width: a 300 wide box leaves 252. A text
        // measuring 202 then gets a minimum of 202 and keeps one line, while one of 400 gets 252
        // and wraps. A box under 48 gives a negative room, which the outer max lifts to 0.
        const int room = width() - 12 * 2 - 16 - 8;
        const int whole = text_->fontMetrics().horizontalAdvance(text_->text()) + 2;
        text_->setMinimumWidth(std::max(0, std::min(whole, room)));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ProfileNeon::withAlpha(color_, canVote_ ? 0.08 : 0.04));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    LineIcon* icon_;
    QLabel* text_;
    bool canVote_ = false;
    QColor color_;
};

// The two options of one comparison; a new comparison gets a new pair.
class SoundProfileSessionView::ChoicePair : public QWidget {
public:
    // Equal stretch gives both panels the same share of the row. The layout is kept as a member so
    // that render() can turn it from a row into a column.
    ChoicePair(Scheduler& scheduler, QWidget* parent)
        : QWidget(parent), a(new ChoicePanel(scheduler, kTransition, QStringLiteral("A"), ProfileNeon::lowMid, this)),
          b(new ChoicePanel(scheduler, kTransition, QStringLiteral("B"), ProfileNeon::high, this)),
          row(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
        setObjectName("sound_profile_choice_pair");
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
    }
    ChoicePanel* a;
    ChoicePanel* b;
    QBoxLayout* row;
};

// Builds everything except the pair, which needs props and is created by the first render. Texts,
// colours and icon tints are also left to render(), since they depend on language and theme.
SoundProfileSessionView::SoundProfileSessionView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler),
      badgeProgress_(new AnimatedValue(scheduler, kTransition, &NeonEasing::easeOutCubic, this)),
      tubeProgress_(new AnimatedValue(scheduler, kTransition, &NeonEasing::easeOutCubic, this)) {
    setObjectName("sound_profile_session");
    content_ = centredScrollColumn(this, QStringLiteral("sound_profile_session_view"), kMaxWidth);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* panel = new NeonPanel(std::nullopt, kPanelPadding, content_);
    panel_ = panel;
    panel->setObjectName("sound_profile_session_panel");
    column->addWidget(panel);
    // The stretch takes the spare height, so the panel stays at the top.
    column->addStretch(1);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    icon_ = new LineIcon(LineIconKind::equalizer, 24, panel);
    auto* iconGlow = new QGraphicsDropShadowEffect(icon_);
    iconGlow->setOffset(0, 0);
    iconGlow->setBlurRadius(12);
    // render() casts this effect back to a drop shadow to colour it, so another kind of effect
    // here would break that cast.
    icon_->setGraphicsEffect(iconGlow);
    title_ = new QLabel(panel);
    title_->setObjectName("sound_profile_comparison_title");
    percent_ = new QLabel(panel);
    percent_->setObjectName("sound_profile_session_percent");
    percent_->setAlignment(Qt::AlignCenter);
    header->addWidget(icon_, 0, Qt::AlignVCenter);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    header->addWidget(percent_, 0, Qt::AlignVCenter);
    tube_ = new NeonProgressTube(8, panel);
    tube_->setObjectName("sound_profile_session_progress");
    question_ = new QLabel(panel);
    question_->setObjectName("sound_profile_question");
    question_->setWordWrap(true);
    question_->setAlignment(Qt::AlignCenter);
    // Holds the place between question and votes, so a replaced pair lands in the same spot.
    pairSlot_ = new QVBoxLayout;
    pairSlot_->setContentsMargins(0, 0, 0, 0);
    noDifference_ = new QPushButton(panel);
    noDifference_->setObjectName("sound_profile_vote_no_difference");
    noDifference_->setMinimumHeight(44);
    // Narrower than its text, the button shortens the text rather than push the view wider.
    noDifference_->setMinimumWidth(1);
    // The button's text is shortened by hand, so its own resizes have to be watched.
    noDifference_->installEventFilter(this);
    connect(noDifference_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test.
        if (props_.onNoDifference) props_.onNoDifference();
    });
    status_ = new VoteStatus(panel);

    QVBoxLayout* inside = panel->column();
    inside->setSpacing(12);
    inside->addLayout(header);
    inside->addWidget(tube_);
    inside->addWidget(question_);
    inside->addLayout(pairSlot_);
    // In line with the panels' boxes, inside their glow room.
    auto* votes = new QVBoxLayout;
    votes->setContentsMargins(ChoicePanel::kGlowRoom, 0, ChoicePanel::kGlowRoom, 0);
    votes->setSpacing(12);
    votes->addWidget(noDifference_);
    votes->addWidget(status_);
    inside->addLayout(votes);

    // The badge needs text and colours worked out for each value, so it goes through
    // showPercent(); the tube takes the value as it is.
    connect(badgeProgress_, &AnimatedValue::changed, this, &SoundProfileSessionView::showPercent);
    connect(tubeProgress_, &AnimatedValue::changed, tube_, &NeonProgressTube::setProgress);
}

// Halves round away from zero: 0.375 gives 37.5 and reads 38%.
QString SoundProfileSessionView::percentText(double progress) {
    return QString::number(std::lround(progress * 100)) + QLatin1Char('%');
}

bool SoundProfileSessionView::isCompact() const { return height() < 540 || (window() && window()->height() < 540); }

// Compact is tested first, so a 900 wide compact view still gets 64.
double SoundProfileSessionView::speakerSizeFor(bool compact, double width) {
    if (compact) return 64;
    return width >= 520 ? 132 : 104;
}

// The content column stops at 960, so in a 1400 wide view the layout limits are judged by 960.
double SoundProfileSessionView::availableWidth() const { return std::min(width(), kMaxWidth); }

// Null before the first render. A new comparison replaces the pair, so the pointer must not be
// kept across setProps().
ChoicePanel* SoundProfileSessionView::panel(PreferencePresentationSide side) const {
    if (!pair_) return nullptr;
    return side == PreferencePresentationSide::a ? pair_->a : pair_->b;
}

void SoundProfileSessionView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    // Set even if render() leaves early for lack of a theme, so that a later resize or palette
    // change can draw the stored props.
    rendered_ = true;
    render(l10n);
}

// Padding, direction and speaker size depend on the view's size, so they are worked out again.
void SoundProfileSessionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (const AppLocalizations* l10n = AppLocalizations::of(this); l10n && rendered_) render(*l10n);
}

void SoundProfileSessionView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the palette is handled here; a language change arrives as new props from the screen's
    // rebuild.
    if (event->type() != QEvent::PaletteChange) return;
    if (const AppLocalizations* l10n = AppLocalizations::of(this); l10n && rendered_) render(*l10n);
}

// The event is only observed and still reaches the button.
bool SoundProfileSessionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == noDifference_ && event->type() == QEvent::Resize) fitNoDifferenceText();
    return QWidget::eventFilter(watched, event);
}

void SoundProfileSessionView::fitNoDifferenceText() {
    // Room beside the icon inside the button's padding.
    const int room = noDifference_->width() - 2 * 14 - 18 - 8;
    noDifference_->setText(noDifference_->fontMetrics().elidedText(noDifferenceText_, Qt::ElideRight, std::max(room, 0)));
}

void SoundProfileSessionView::showPercent(double progress) {
    percent_->setText(percentText(progress));
    // Without a theme the number is still updated, but the colours are left alone.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const QColor hue = ProfileNeon::at(progress);
    applyTextStyle(percent_, AppTypography::badgeText(theme.highlight));
    percent_->setStyleSheet(QStringLiteral("#sound_profile_session_percent { color: %3; background: %1; border: 1px solid "
                                           "%2; border-radius: 11px; padding: 2px 10px; min-height: 16px; }")
                                .arg(sessionRgba(ProfileNeon::withAlpha(hue, 0.12)), sessionRgba(ProfileNeon::withAlpha(hue, 0.7)),
                                     sessionRgba(theme.highlight)));
}

// Safe to repeat at any size: fixed widgets are only updated, and the pair survives as long as the
// comparison number stays the same.
void SoundProfileSessionView::render(const AppLocalizations& l10n) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const bool compact = isCompact();
    const double width = availableWidth();
    const bool canVote = props_.hasHeardA && props_.hasHeardB;

    // Narrow views give the options the panel's padding.
    panel_->setPadding(width < kNarrow ? kNarrowPadding : kPanelPadding);
    icon_->setFixedSize(compact ? 20 : 24, compact ? 20 : 24);
    icon_->setColor(theme.inkBass);
    static_cast<QGraphicsDropShadowEffect*>(icon_->graphicsEffect())->setColor(theme.inkBass);
    title_->setText(l10n.pick("Comparison ", "Comparación ", "Comparação ") + QString::number(props_.comparisonNumber));
    applyTextStyle(title_, AppTypography::cardTitle(theme.textPrimary));
    tube_->setThickness(compact ? 6 : 8);
    badgeProgress_->setTarget(props_.progress);
    tubeProgress_->setTarget(props_.progress);
    // Called directly as well, so the badge takes the current theme's colours even when the
    // progress has not moved.
    showPercent(badgeProgress_->value());
    question_->setText(l10n.pick("Which sounds more natural and pleasant?", "Cual suena mas natural y agradable?",
                                 "Qual soa mais natural e agradável?"));
    applyTextStyle(question_, AppTypography::cardTitle(theme.textPrimary));

    // A shown comparison of 0 means none yet. The first pair therefore appears without sliding,
    // while going from 1 to 2, or back from 5 to 1, slides the new one in.
    if (!pair_ || shownComparison_ != props_.comparisonNumber) {
        // Only the current comparison is laid out: the old pair goes at once.
        if (pair_) {
            pair_->hide();
            pair_->setParent(nullptr);
            // This may run inside a click on one of the old pair's own buttons, so the deletion
            // waits for the event loop.
            pair_->deleteLater();
        }
        pair_ = new ChoicePair(scheduler_, content_);
        pairSlot_->addWidget(pair_);
        if (shownComparison_ != 0) slideInFromTheSide(pair_, scheduler_);
        shownComparison_ = props_.comparisonNumber;
    }
    // Set on each render, so a resize turns the existing pair without building a new one: 329 wide
    // stacks the options, 330 puts them side by side.
    pair_->row->setDirection(sideBySide(width) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const double speakerSize = speakerSizeFor(compact, width);
    // Builds the props of either side from one recipe, so A and B differ only in letter, colours,
    // heard mark and callbacks.
    const auto sideProps = [&](PreferencePresentationSide side) {
        const bool isA = side == PreferencePresentationSide::a;
        const QString x = isA ? QStringLiteral("A") : QStringLiteral("B");
        const bool heard = isA ? props_.hasHeardA : props_.hasHeardB;
        ChoicePanel::Props p;
        p.label = x;
        p.neon = isA ? ProfileNeon::lowMid : ProfileNeon::high;
        p.ink = isA ? theme.inkBass : theme.inkTweeter;
        p.heard = heard;
        p.heardText = heard ? l10n.pick("Played", "Escuchado", "Ouvido")
                            : l10n.pick("Listen before voting", "Escuche antes de votar", "Ouça antes de votar");
        // An empty playingSide equals neither side, so with nothing playing both panels show as
        // stopped.
        p.isPlaying = props_.playingSide == side;
        p.playText = l10n.pick("Play ", "Escuchar ", "Ouvir ") + x;
        p.stopText = l10n.pick("Stop ", "Detener ", "Parar ") + x;
        p.chooseText = l10n.pick("Choose ", "Elegir ", "Escolher ") + x;
        p.speakerSize = speakerSize;
        p.compact = compact;
        p.onPlay = isA ? props_.onPlayA : props_.onPlayB;
        // Left empty until both sides have been heard.
        if (canVote) p.onVote = isA ? props_.onVoteA : props_.onVoteB;
        return p;
    };
    pair_->a->setProps(sideProps(PreferencePresentationSide::a));
    pair_->b->setProps(sideProps(PreferencePresentationSide::b));

    noDifferenceText_ = l10n.pick("I can't hear a difference", "No percibo diferencia", "Não percebi diferença");
    // Accessibility tools get the whole sentence even while the button shows a shortened one.
    noDifference_->setAccessibleName(noDifferenceText_);
    fitNoDifferenceText();
    noDifference_->setEnabled(canVote);
    const QColor noDifferenceInk = canVote ? theme.textPrimary : theme.textMuted;
    noDifference_->setIcon(lineIcon(LineIconKind::earOff, noDifferenceInk, 18));
    // The side padding of 14 here and the icon size of 18 above are counted in
    // fitNoDifferenceText(); change them together.
    noDifference_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                                "border-radius: 14px; font-weight: 600; padding: 0 14px; }"
                                                "QPushButton:disabled { color: %3; }")
                                     .arg(sessionRgba(theme.textPrimary), sessionRgba(ProfileNeon::edgeOf(theme)), sessionRgba(theme.textMuted)));
    // Tells the listener what is still needed while the votes are disabled, and which choices
    // exist once they are not.
    status_->show(canVote,
                  canVote ? l10n.pick("Both options were heard. Choose A, B, or no difference.",
                                      "Ambas opciones ya fueron escuchadas. Elija A, B o ninguna diferencia.",
                                      "As duas opções já foram ouvidas. Escolha A, B ou nenhuma diferença.")
                          : l10n.pick("Play A and B at least once before voting.",
                                      "Escuche A y B al menos una vez antes de votar.",
                                      "Ouça A e B pelo menos uma vez antes de votar."),
                  canVote ? theme.success : theme.textSecondary);
}

}  // namespace quorvalen
