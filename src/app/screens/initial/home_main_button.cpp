/*
 * Paints a button face of glow, gradient and a centred row of icon and label, with a child spinner
 * standing in for the icon while busy. Changes of label, busy state and tap action go through
 * refresh, which sets the spinner's visibility, opacity and position and schedules a repaint.
 * resizeEvent and paintFace work out the row's position separately, one to place the spinner and
 * one to paint, so their formulas must stay equal. Whatever else paintFace comes to depend on must
 * also join the key in paintEvent.
 */
#include "screens/initial/home_main_button.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "core/motion/motion_settings.h"
#include "theme/app_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

constexpr double kIcon = 24;
constexpr int kSpinner = 20;
constexpr double kGap = 12;
// Room for the glow around the face.
constexpr double kGlow = 12;

}  // namespace

HomeMainButton::HomeMainButton(Scheduler& scheduler, LineIconKind icon, QString label, QWidget* parent)
    : HomeTapSurface(parent), icon_(icon), label_(std::move(label)), spinner_(new ProgressRing(scheduler, kSpinner, this)) {
    setAccessibleName(label_);
    spinner_->hide();
    // The spinner is a child widget, so the painter's opacity in paintFace does not reach it. This
    // effect dims it to the same contentOpacity.
    auto* fade = new QGraphicsOpacityEffect(spinner_);
    spinner_->setGraphicsEffect(fade);
    // Replaces the base constructor's pointing hand with an arrow. It also runs refresh through
    // tapChanged, so the spinner and its effect must exist by now.
    setTap({});
    refresh();
}

void HomeMainButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    refresh();
}

void HomeMainButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    refresh();
}

void HomeMainButton::setFaceScale(double scale) {
    if (scale == faceScale_) return;
    faceScale_ = scale;
    update();
}

// isHidden looks at the spinner's own flag, so the answer also holds while the button's window is
// not shown, when isVisible would be false.
bool HomeMainButton::spinnerShown() const { return !spinner_->isHidden(); }

QFont HomeMainButton::labelFont() const {
    QFont font = this->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    return font;
}

QSize HomeMainButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // A label 100 pixels wide gives 100 + 24 + 12 + 48 + 24 = 208: the 48 leaves 24 on either side
    // of the row inside the face, the last 24 is the glow's room.
    return QSize(int(std::ceil(metrics.horizontalAdvance(label_) + kIcon + kGap + 48 + 2 * kGlow)), 60);
}

// The face is inset by the glow's room left and right and is at most 60 high, centred vertically.
// A widget of 208 by 80 gets a face 184 wide from y = 10 to 70.
QRectF HomeMainButton::contentRect() const {
    const QRectF face = QRectF(rect()).adjusted(kGlow, 0, -kGlow, 0);
    const double h = std::min(face.height(), 60.0);
    return QRectF(face.left(), face.center().y() - h / 2, face.width(), h);
}

void HomeMainButton::refresh() {
    // With animations turned off the icon stays in place even while busy.
    const bool spin = busy_ && MotionSettings::animationsEnabled();
    spinner_->setVisible(spin);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(spinner_->graphicsEffect())) fade->setOpacity(contentOpacity());
    // The handler ignores its event, so null will do. It must run here because a new label width
    // moves the row without any resize.
    resizeEvent(nullptr);
    update();
}

void HomeMainButton::resizeEvent(QResizeEvent*) {
    const QRectF face = contentRect();
    const QFontMetricsF metrics(labelFont());
    // The label may take what the icon, the gap and 16 pixels at either end leave: 116 in a face
    // 184 wide.
    const double labelWidth = std::min(metrics.horizontalAdvance(label_), face.width() - kIcon - kGap - 32);
    const double rowLeft = face.center().x() - (kIcon + kGap + labelWidth) / 2;
    // Centres the 20-pixel spinner in the 24-pixel icon slot, 2 pixels in from the row's left
    // edge.
    spinner_->move(int(rowLeft + (kIcon - kSpinner) / 2), int(face.center().y() - kSpinner / 2.0));
    if (const AppThemeData* theme = findThemeData(this)) spinner_->setColor(theme->colors.onButtonFill);
}

void HomeMainButton::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = themeDataOf(this);
    const QColor accent = theme.colors.accent;
    const QColor onAccent = theme.colors.onButtonFill;
    // The page behind moves on every frame of the veil; the face changes only with these.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(label_)
                            .arg(faceScale_)
                            .arg(pressed())
                            .arg(contentOpacity())
                            .arg(spinnerShown())
                            .arg(accent.rgba())
                            .arg(onAccent.rgba())
                            .arg(labelFont().key());
    QPainter canvas(this);
    face_.paint(canvas, *this, key, [&](QPainter& painter) { paintFace(painter, accent, onAccent); });
}

void HomeMainButton::paintFace(QPainter& painter, const QColor& accent, const QColor& onAccent) const {
    const QRectF face = contentRect();
    // Moving to the centre and back makes the face scale about its middle and not about the
    // widget's corner.
    painter.translate(face.center());
    painter.scale(faceScale_, faceScale_);
    painter.translate(-face.center());

    // The glow: the accent at 80 % fading out in a few widening rounded bands.
    painter.setPen(Qt::NoPen);
    // Band 6 reaches 12 pixels out at an opacity of 0.016, band 1 only 2 pixels at 0.096. The
    // bands overlap, so the glow builds up towards the face. Upwards they grow by half as much as
    // downwards.
    for (int band = 6; band >= 1; --band) {
        const double grow = kGlow * band / 6.0;
        painter.setBrush(withAlphaF(accent, 0.8 * 0.12 * (1.0 - (band - 1) / 6.0)));
        painter.drawRoundedRect(face.adjusted(-grow, -grow / 2, grow, grow), kRadius + grow, kRadius + grow);
    }

    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, QColor::fromRgba(0xFFF4C58A));
    fill.setColorAt(1, accent);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, 1));
    // The half-pixel inset keeps the 1-pixel border inside the face.
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    if (pressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 30));
        painter.drawRoundedRect(face, kRadius, kRadius);
    }

    // Set only now, so that a missing action dims the icon and label but leaves the glow and
    // gradient at full strength.
    painter.setOpacity(contentOpacity());
    const QFontMetricsF metrics(labelFont());
    const double labelWidth = std::min(metrics.horizontalAdvance(label_), face.width() - kIcon - kGap - 32);
    const double rowLeft = face.center().x() - (kIcon + kGap + labelWidth) / 2;
    if (!spinnerShown())
        paintLineIcon(painter, icon_, QRectF(rowLeft, face.center().y() - kIcon / 2, kIcon, kIcon), onAccent);
    painter.setPen(onAccent);
    painter.setFont(labelFont());
    // The extra pixel is slack, so that a label which just fits is not elided.
    const QRectF labelBox(rowLeft + kIcon + kGap, face.top(), labelWidth + 1, face.height());
    painter.drawText(labelBox, Qt::AlignCenter, metrics.elidedText(label_, Qt::ElideRight, labelBox.width()));
}

}  // namespace quorvalen
