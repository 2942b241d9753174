/*
 * Provides a painted switch row, a slider for values from 0 to 1 and a labelled combo box, styled
 * from the current theme. The switch reads the theme as it paints, while the slider and dropdown
 * build style sheets in applyLook and renew them on palette changes. LabUnitSlider::setUnitValue
 * and LabDropdown::select block signals, so code can show a stored value without it looking like a
 * user's edit.
 */
#include "screens/landing/dialogs/lab_controls.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

// ---- LabSwitchTile ----

LabSwitchTile::LabSwitchTile(const QString& key, const QString& label, bool on, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(key);
    setText(label);
    // Being checkable makes QAbstractButton flip the state on a click and emit toggled; the class
    // just paints the result. The initial state is set before anyone can connect.
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LabSwitchTile::sizeHint() const { return {260, 44}; }

void LabSwitchTile::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 pixel outline on pixel centres, so it stays sharp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 8, 8);

    // A 40 × 22 track, 12 pixels from the right edge; the 11 is half its height and centres it.
    const QRectF track(box.right() - 12 - 40, box.center().y() - 11, 40, 22);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(colors.textPrimary);
    // The 20 is the left inset of 12 plus a gap of 8 before the track. In a tile 260 wide the
    // track starts at 207.5 and the text gets 207.5 − 0.5 − 20 = 187 pixels before it is elided.
    const QRectF textBox(box.left() + 12, box.top(), track.left() - box.left() - 20, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));

    paintLabSwitch(painter, track, isChecked(), colors);
}

// The geometry follows from the track: a height of 22 gives a corner radius of 11 and a knob of
// radius 8, leaving a 3 pixel rim. The knob's centre lies one radius in from the right end when on
// and from the left when off.
void paintLabSwitch(QPainter& painter, const QRectF& track, bool on, const QuorvalenTheme& colors) {
    const double radius = track.height() / 2;
    QColor trackColor = on ? colors.accent : colors.trackInactive;
    // The track is made translucent when on, so the knob in the full accent colour stands out from
    // it.
    if (on) trackColor.setAlpha(110);
    painter.setPen(QPen(on ? colors.accent : colors.borderStrong, 1));
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    const double x = on ? track.right() - radius : track.left() + radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? colors.accent : colors.textSecondary);
    painter.drawEllipse(QPointF(x, track.center().y()), radius - 3, radius - 3);
}

// ---- LabUnitSlider ----

LabUnitSlider::LabUnitSlider(const QString& key, double value, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(key);
    // The slider works in whole hundredths. The range must be set before the value, since the
    // default maximum of 99 would cut off 1.0.
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    setMinimumHeight(24);  // the whole thumb
    setFocusPolicy(Qt::StrongFocus);  // a wheel turn does not take the focus
    setUnitValue(value);
    applyLook();
}

// Out of range input is clamped and a value that is not finite shows as 0. 0.256 becomes
// lround(25.6) = 26, so precision finer than a hundredth is lost.
void LabUnitSlider::setUnitValue(double unit) {
    const double shown = std::isfinite(unit) ? std::clamp(unit, 0.0, 1.0) : 0.0;
    // Blocks valueChanged for the rest of the method; the slider still moves and repaints.
    const QSignalBlocker quiet(this);
    setValue(int(std::lround(shown * 100)));
}

void LabUnitSlider::setThumbLabelShown(bool shown) {
    if (thumbLabelShown_ == shown) return;
    thumbLabelShown_ = shown;
    // Room above the groove for the label.
    setMinimumHeight(shown ? 44 : 24);
    update();
}

void LabUnitSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyLook();
    QSlider::changeEvent(event);
}

// A wheel turn changes the value just while the slider has focus. Otherwise it goes to the nearest
// enclosing scroll area, so scrolling a page with the pointer over a slider does not alter it.
void LabUnitSlider::wheelEvent(QWheelEvent* event) {
    if (hasFocus()) {
        QSlider::wheelEvent(event);
        return;
    }
    event->ignore();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // The viewport is the target because QAbstractScrollArea handles wheel events that
            // arrive there. With no such ancestor the event stays ignored and Qt passes it on as
            // usual.
            QCoreApplication::sendEvent(area->viewport(), event);
            return;
        }
    }
}

void LabUnitSlider::paintEvent(QPaintEvent* event) {
    // The slider is drawn first, so the label lies on top of it.
    QSlider::paintEvent(event);
    if (!thumbLabelShown_ || !findThemeData(this)) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style is asked for the handle's place, so the label follows the size and margins given
    // in the style sheet.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QString text = thumbLabel();
    const int width = painter.fontMetrics().horizontalAdvance(text) + 4;
    // Centres the label over the handle but keeps it inside the widget: in a slider 200 wide with
    // a label of 30, a handle at 5 gives 0 and one at 198 gives 170. The inner max keeps the upper
    // bound from falling below 0, as std::clamp requires ordered bounds.
    const int left = std::clamp(handle.center().x() - width / 2, 0, std::max(0, this->width() - width));
    // The box ends at the top of the handle, with at least 12 pixels for the text when there is
    // less room above.
    const QRect box(left, 0, width, std::max(12, handle.top()));
    painter.setPen(QuorvalenTheme::of(this).textPrimary);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
}

// The handle's margin of −7 lets it reach beyond the 4 pixel groove: 4 + 2 × 7 = 18, equal to its
// width, and the radius of 9 makes it round.
void LabUnitSlider::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // A new sheet changes the palette, which calls here again: set it only when it differs.
    const QString sheet = (QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }"
                                 "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                                 "QSlider::add-page:horizontal { background: %2; border-radius: 2px; }"
                                 "QSlider::handle:horizontal { background: %1; width: 18px; margin: -7px 0;"
                                 " border-radius: 9px; }")
                      .arg(cssColor(colors.accent), cssColor(colors.textMuted)));
    if (styleSheet() != sheet) setStyleSheet(sheet);
}

// ---- LabDropdown ----

LabDropdown::LabDropdown(const QString& key, const QString& label, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), combo_(new QComboBox(this)) {
    // The key names the combo box and not the surrounding widget, so a lookup by key finds the
    // QComboBox.
    combo_->setObjectName(key);
    // The width follows the minimum of 8 characters and not the longest entry, so long texts can't
    // stretch the row.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setMinimumContentsLength(8);
    combo_->setMinimumHeight(44);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(label_);
    column->addWidget(combo_);
    applyLook();
}

// Matches on the item's data, not its text. An unknown value returns false and leaves the
// selection as it was, so the items must be added first.
bool LabDropdown::select(const QVariant& value) {
    const int index = combo_->findData(value);
    if (index < 0) return false;
    const QSignalBlocker quiet(combo_);
    combo_->setCurrentIndex(index);
    return true;
}

void LabDropdown::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void LabDropdown::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleLabel(label_, colors.textSecondary, 12, 500);
    const QString sheet =
        (QStringLiteral("QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 0 12px; font-size: 14px; }"
                       "QComboBox:focus { border-color: %4; }"
                       "QComboBox::drop-down { border: none; width: 28px; }"
                       "QComboBox QAbstractItemView { color: %1; background: %2; border: 1px solid %3;"
                       " selection-background-color: %5; outline: none; }"
                       "QComboBox QAbstractItemView::item { border: 1px solid %3; border-radius: 6px;"
                       " min-height: 32px; padding: 0 8px; margin: 2px; }")
            .arg(cssColor(colors.textPrimary), cssColor(colors.surfaceHighest), cssColor(colors.border),
                 cssColor(colors.accent), cssColor(colors.surfaceRaised)));
    // An unchanged sheet is not set again, which spares Qt from restyling the combo box and its
    // list.
    if (combo_->styleSheet() != sheet) combo_->setStyleSheet(sheet);
}

}  // namespace quorvalen
