/*
 * Builds the panel for one choice of a listening comparison: a play button with a speaker, a mark
 * telling whether the clip was heard, and a vote button. The owner passes the whole state to
 * setProps, which sets targets for the animated edge, fill and glow and restyles the children.
 * Each animation step asks for a repaint, and paintEvent draws the box from the values reached so
 * far. Clicks go back to the owner through the callbacks in the props; the panel does not change
 * its own state on a click.
 */
#include "screens/sound_profile/screen/sound_profile_choice_panel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>

#include "screens/sound_profile/widgets/animated_value.h"
#include "screens/sound_profile/widgets/neon_speaker.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/image_blur.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr double kPanelRadius = 18;
constexpr int kMarkIcon = 16;

// Plain progress without easing, handed to the panel's three AnimatedValues as their curve.
double linear(double t) { return t; }

// Creates the shadow on the first call and changes it in place later, since setting a new effect
// on a widget deletes the old one. The widget owns the effect.
void glowWith(QWidget* widget, const QColor& color, double blurRadius, bool on) {
    auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(widget->graphicsEffect());
    if (!glow) {
        glow = new QGraphicsDropShadowEffect(widget);
        glow->setOffset(0, 0);
        widget->setGraphicsEffect(glow);
    }
    glow->setBlurRadius(blurRadius);
    glow->setColor(color);
    glow->setEnabled(on);
}
}  // namespace

// The ear of the heard mark, drawn at the mark's animated scale.
class HeardMark::Icon : public QWidget {
public:
    explicit Icon(QWidget* parent) : QWidget(parent) {
        // The fixed 20 px square leaves room around the 16 px icon, so the mark can be drawn at a
        // scale of up to 1.25 without being cut off.
        setFixedSize(kMarkIcon + 4, kMarkIcon + 4);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(LineIconKind kind, const QColor& color, double scale) {
        kind_ = kind;
        color_ = color;
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double side = kMarkIcon * scale_;
        // Growing from the centre keeps the icon in place while the scale changes: at 0.85 its
        // side is 13.6, so it starts 3.2 from each edge.
        const QPointF centre = QRectF(rect()).center();
        paintLineIcon(painter, kind_, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), color_);
    }

private:
    LineIconKind kind_ = LineIconKind::earOff;
    QColor color_;
    double scale_ = 0.85;
};

// The scale is the only animated part. Its steps redraw the icon, while text, ink and glow change
// at once in show.
HeardMark::HeardMark(Scheduler& scheduler, Millis transition, QWidget* parent)
    : QWidget(parent), icon_(new Icon(this)), label_(new QLabel(this)),
      scale_(new AnimatedValue(scheduler, transition, &NeonEasing::backEaseOut, this)) {
    // The mark only informs, so mouse events pass through to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addStretch(1);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    connect(scale_, &AnimatedValue::changed, this, [this](double scale) {
        // The inks reach show as arguments and are not kept there, so an animation step takes the
        // present one from the label's palette.
        icon_->set(heard_ ? LineIconKind::ear : LineIconKind::earOff, label_->palette().color(QPalette::WindowText),
                   scale);
    });
}

double HeardMark::iconScale() const { return scale_->value(); }

void HeardMark::show(bool heard, const QString& text, const QColor& heardInk, const QColor& idleInk) {
    // Set before the scale gets its target, because the handler of the scale's steps reads heard_
    // to choose the icon.
    heard_ = heard;
    const QColor ink = heard ? heardInk : idleInk;
    label_->setText(text);
    applyTextStyle(label_, AppTypography::bodySmall(ink));
    glowWith(icon_, ink, 10, heard);
    scale_->setTarget(heard ? 1.0 : 0.85);
    // Shows the new icon and ink at the scale reached so far, without waiting for an animation
    // step. This also covers a call that changes only the colours.
    icon_->set(heard ? LineIconKind::ear : LineIconKind::earOff, ink, scale_->value());
}

ChoicePlayButton::ChoicePlayButton(Scheduler& scheduler, const QColor& neon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), neon_(neon), speaker_(new NeonSpeaker(scheduler, neon, label, this)),
      icon_(new LineIcon(LineIconKind::play, 22, this)), caption_(new QLabel(this)) {
    setCursor(Qt::PointingHandCursor);
    // Presses on the caption have to count as presses on the button around it.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 8);
    column->setSpacing(2);
    column->addWidget(speaker_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(caption_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
}

QSize ChoicePlayButton::sizeHint() const { return layout()->sizeHint(); }

// Brings the button to the given state and may be called again at any time. The text also goes to
// the button itself, although paintEvent does not draw it, so that the control has a text and an
// accessible name; the caption is what is seen.
void ChoicePlayButton::show(bool playing, const QString& text, const QColor& ink, double speakerSize, bool compact) {
    setText(text);
    setAccessibleName(text);
    caption_->setText(text);
    applyTextStyle(caption_, AppTypography::labelNormal(ink));
    const int iconSize = compact ? 18 : 22;
    icon_->setFixedSize(iconSize, iconSize);
    icon_->setKind(playing ? LineIconKind::stop : LineIconKind::play);
    icon_->setColor(ink);
    if (speaker_->speakerSize() != speakerSize) speaker_->setSize(speakerSize);
    // On the first call the speaker is put straight into its state, so a panel that opens while
    // playing does not animate into it. Later calls go through setPlaying.
    if (shown_) {
        speaker_->setPlaying(playing);
    } else {
        speaker_->restAt(playing);
        shown_ = true;
    }
}

void ChoicePlayButton::paintEvent(QPaintEvent*) {
    // Only the pressed state needs painting here; speaker, icon and caption are child widgets that
    // draw themselves on top.
    if (!isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ProfileNeon::withAlpha(neon_, 0.14));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

// The numbers are the strengths of edge, fill and glow. Playing is tested first, so a clip that is
// heard and playing again gets the playing look, the only one with a glow.
ChoicePanel::Look ChoicePanel::Look::of(bool playing, bool heard) {
    if (playing) return {0.85, 0.12, 0.35};
    if (heard) return {0.45, 0.04, 0};
    return {0.18, 0.04, 0};
}

ChoicePanel::ChoicePanel(Scheduler& scheduler, Millis transition, const QString& label, const QColor& neon,
                         QWidget* parent)
    : QWidget(parent), neon_(neon), play_(new ChoicePlayButton(scheduler, neon, label, this)),
      heard_(new HeardMark(scheduler, transition, this)), vote_(new QPushButton(this)),
      edge_(new AnimatedValue(scheduler, transition, &linear, this)),
      fill_(new AnimatedValue(scheduler, transition, &linear, this)),
      glow_(new AnimatedValue(scheduler, transition, &linear, this)) {
    setObjectName(QStringLiteral("sound_profile_choice_panel_") + label.toLower());
    play_->setObjectName(QStringLiteral("sound_profile_play_") + label);
    vote_->setObjectName(QStringLiteral("sound_profile_vote_") + label);
    heard_->setObjectName(QStringLiteral("sound_profile_heard_mark_") + label.toLower());
    heard_->label()->setObjectName(QStringLiteral("sound_profile_heard_") + label.toLower());
    content_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    // Leaves an empty band around the box for the glow, which a widget cannot paint outside its
    // own area. paintEvent insets the box by the same amount, so both must use kGlowRoom.
    const int room = kGlowRoom;
    content_->setContentsMargins(room + 10, room + 10, room + 10, room + 10);
    content_->setSpacing(10);
    content_->addWidget(play_);
    auto* marks = new QVBoxLayout;
    marks->setSpacing(10);
    marks->addWidget(heard_);
    marks->addWidget(vote_);
    content_->addLayout(marks, 1);
    // Connected once; the callback is looked up in props_ at the moment of the click, so new props
    // need no new connection. An empty callback is skipped, as calling an empty std::function
    // throws.
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (props_.onPlay) props_.onPlay();
    });
    connect(vote_, &QPushButton::clicked, this, [this] {
        if (props_.onVote) props_.onVote();
    });
    for (AnimatedValue* part : {edge_, fill_, glow_})
        connect(part, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

ChoicePanel::Look ChoicePanel::shownLook() const { return {edge_->value(), fill_->value(), glow_->value()}; }

// Stores the props first, because restyle reads them from props_. The look moves towards its new
// targets, while layout direction, texts and button height change at once.
void ChoicePanel::setProps(Props props) {
    props_ = std::move(props);
    const Look look = Look::of(props_.isPlaying, props_.heard);
    edge_->setTarget(look.edge);
    fill_->setTarget(look.fill);
    glow_->setTarget(look.glow);
    content_->setDirection(props_.compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    vote_->setText(props_.chooseText);
    // Without a vote callback the button is greyed out, so the owner allows or blocks voting by
    // passing one or not.
    vote_->setEnabled(bool(props_.onVote));
    // Compact density: the tap target is the button itself.
    vote_->setFixedHeight(props_.compact ? 34 : 44);
    restyle();
}

void ChoicePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new palette or parent can bring another theme, or the first one for a panel made without a
    // parent, so the colours are taken again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

void ChoicePanel::restyle() {
    // Both a theme and a label are needed. Whichever of setProps and changeEvent comes later finds
    // them in place and does the styling.
    if (!findThemeData(this) || props_.label.isEmpty()) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    // The props' own ink marks the playing clip; otherwise the caption uses the theme's ordinary
    // text colour.
    const QColor ink = props_.isPlaying ? props_.ink : theme.textPrimary;
    play_->show(props_.isPlaying, props_.isPlaying ? props_.stopText : props_.playText, ink, props_.speakerSize,
                props_.compact);
    heard_->show(props_.heard, props_.heardText, theme.success, theme.textSecondary);
    neonFilledButtonStyle(neon_, theme).applyTo(vote_);
    update();
}

void ChoicePanel::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    // Takes the animated values and not Look::of, so a repaint in the middle of a change shows the
    // in-between look.
    const Look look = shownLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double room = kGlowRoom;
    // The extra half pixel puts the centre of the 1 px outline in the middle of a pixel row, which
    // keeps the straight edges sharp.
    const QRectF box = QRectF(rect()).adjusted(room + 0.5, room + 0.5, -room - 0.5, -room - 0.5);
    // Spread -2: the glow's shape is the box shrunk by 2.
    if (look.glow > 0.001)
        paintSoftShadow(painter, box.adjusted(2, 2, -2, -2), kPanelRadius - 2, ProfileNeon::withAlpha(neon_, look.glow),
                        QPointF(0, 0), 22);
    // The neon at the look's strength laid over the panel's top colour.
    const QColor fill = lerpColor(theme.neonPanelTop, neon_, look.fill);
    painter.setBrush(fill);
    // The look's edge value is the outline's opacity: 0.85 while playing, 0.45 once heard and 0.18
    // before that, with steps between during a change.
    painter.setPen(QPen(ProfileNeon::withAlpha(neon_, look.edge), 1));
    painter.drawRoundedRect(box, kPanelRadius, kPanelRadius);
}

}  // namespace quorvalen
