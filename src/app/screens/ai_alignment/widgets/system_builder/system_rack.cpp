/*
 * Shows the ways of a system as a column of clickable slots, with the speakers of the selected one
 * breathing. SystemRack owns the one pulse animation and passes its value through each RackSlot to
 * its GlyphRow, which shifts it a little per glyph. setWays() keeps existing slots and updates
 * them in place, so highlights and appearances under way are not cut off. A click reports an index
 * through onChoose and changes nothing here; the selection moves when setWays() is called with the
 * new index. Colours depend on the theme being found, so they are applied again on show.
 */
#include "screens/ai_alignment/widgets/system_builder/system_rack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"
#include "screens/ai_alignment/widgets/system_builder/speaker_glyph.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {

constexpr int kSlotPadding = 10;
constexpr int kWarnDot = 8;
constexpr double kPanelRadius = 14;


}  // namespace

GlyphRow::GlyphRow(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler), badge_(new QLabel(this)) {
    setObjectName("ai_rack_glyphs");
    // Clicks pass through to the slot, which is the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setObjectName("ai_rack_overflow_badge");
    badge_->setAlignment(Qt::AlignCenter);
    badge_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes the smaller of the size the class asks for and the share of the width left after the gaps.
// A draw scale of 0.5 asks for 22 + 32 = 54 px. The lower limit of 18 wins even when the glyphs do
// not fit; arrange() then wraps them onto further lines.
int GlyphRow::glyphSizeFor(const TransducerClass& transducer, int shown, int width) {
    const double fits = (width - kGap * (shown - 1)) / double(std::max(shown, 1));
    const double size = std::min(22 + 64 * transducer.drawScale(), fits);
    return int(std::clamp(size, 18.0, 76.0));
}

// Brings the row to the given class, count and selection. A quantity below 1 is drawn as one
// speaker, and above kMaxGlyphs the badge stands in for the rest.
void GlyphRow::setTransducers(const TransducerClass& transducer, int quantity, bool selected) {
    const int q = std::max(quantity, 1);
    const int shown = std::min(q, kMaxGlyphs);
    // Has to be worked out before transducer_ is overwritten on the next line.
    const bool sameClass = transducer_ && transducer_->id == transducer.id;
    transducer_ = transducer;
    quantity_ = q;
    selected_ = selected;
    // Glyphs of the same class and place stay; new places and another class come in anew.
    if (!sameClass) {
        qDeleteAll(glyphs_);
        // The list must not keep the deleted pointers; once it is empty, the loop below makes the
        // whole row anew.
        glyphs_.clear();
    }
    while (glyphs_.size() > shown) delete glyphs_.takeLast();
    // The row may not have been laid out yet and have no width; resizeEvent() gives the glyphs
    // their real size later.
    const int size = glyphSizeFor(transducer, shown, std::max(width(), 1));
    while (glyphs_.size() < shown) {
        // The place also sets how long the glyph takes to appear, so a speaker added at the end
        // comes in with the duration of its own place.
        const int index = int(glyphs_.size());
        auto* glyph = new SpeakerGlyph(scheduler_, transducer, index, 0, selected, size, this);
        glyph->show();
        glyphs_ << glyph;
    }
    badge_->setVisible(q > kMaxGlyphs);
    // Gives the whole quantity, not the number of speakers left undrawn.
    badge_->setText(QString::fromUtf8("×") + QString::number(q));
    // Passes the new selection on to the glyphs that stayed, and brings new ones, made at phase 0,
    // into the current breath.
    setPulse(pulse_);
    if (findThemeData(this)) {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        const QColor tone = selected ? colors.accent : colors.bandInactive;
        applyTextStyle(badge_, AppTypography::chipCompact(selected ? colors.accent : colors.textSecondary));
        badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 11px; padding: 0 8px; }")
                                  .arg(withAlphaF(tone, 0.18).name(QColor::HexArgb), tone.name()));
    }
    // Runs after the text and the style, which decide the width, and before arrange(), which reads
    // the badge's size.
    badge_->adjustSize();
    badge_->setFixedHeight(22);
    arrange(width(), true);
    // The number of lines may have changed, so the parent layout has to ask for the height again.
    updateGeometry();
}

void GlyphRow::setPulse(double pulse) {
    pulse_ = pulse;
    // The breath of a selected row: only the drawings that change, painted in one pass over what lies under them.
    QList<KeptBackdrop::Frame> frames;
    for (int i = 0; i < glyphs_.size(); ++i) {
        // Each glyph runs 0.12 of a breath ahead of the one before it. At pulse 0.95 the third
        // glyph gets 1.19, which wraps to 0.19.
        const double phase = std::fmod(pulse + 0.12 * i, 1.0);
        // Glyphs of an unselected row ignore the phase, so this costs a repaint just when the row
        // stops being active.
        if (!selected_) glyphs_[i]->setPhase(phase, false);
        else if (glyphs_[i]->setBreath(phase)) frames << glyphs_[i]->breathingFrame();
    }
    KeptBackdrop::repaintFrames(frames);
}

// Wraps glyphs and badge into centred lines and returns the height. With apply false it measures
// without moving anything, so heightForWidth() and the real layout cannot disagree.
int GlyphRow::arrange(int width, bool apply) const {
    if (!transducer_) return 0;
    // Sizes come from the width asked about, not from the widgets, which while measuring still
    // have the size of the present layout.
    const int size = glyphSizeFor(*transducer_, int(glyphs_.size()), width);
    QList<QSize> items;
    for (int i = 0; i < glyphs_.size(); ++i) items << QSize(size, size);
    // isHidden() tells whether the badge itself was hidden. isVisible() would also be false while
    // a parent is not shown yet, and the height would come out too small.
    if (!badge_->isHidden()) items << badge_->size();
    // Lines of items, each centred.
    QList<QList<int>> lines{{}};
    int used = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int need = (lines.back().isEmpty() ? 0 : kGap) + items[i].width();
        // Two glyphs of 54 px do not fit into 100, so the second starts a new line. The test for
        // an empty line lets an item wider than the row have a line to itself instead of leaving
        // an empty one above it.
        if (!lines.back().isEmpty() && used + need > width) {
            lines.push_back({});
            used = 0;
        }
        used += (lines.back().isEmpty() ? 0 : kGap) + items[i].width();
        lines.back() << i;
    }
    int y = 0;
    for (const QList<int>& line : lines) {
        int lineWidth = 0, lineHeight = 0;
        for (int i : line) {
            lineWidth += items[i].width() + (lineWidth ? kGap : 0);
            lineHeight = std::max(lineHeight, items[i].height());
        }
        int x = (width - lineWidth) / 2;
        for (int i : line) {
            if (apply) {
                // The badge is the last item, so its index is the one past the glyphs.
                QWidget* item = i < glyphs_.size() ? static_cast<QWidget*>(glyphs_[i]) : badge_;
                if (i < glyphs_.size()) glyphs_[i]->setGlyphSize(size);
                // Centres lower items in their line: the badge of 22 beside glyphs of 54 sits 16
                // px down.
                item->move(x, y + (lineHeight - items[i].height()) / 2);
            }
            x += items[i].width() + kGap;
        }
        y += lineHeight + kGap;
    }
    // Takes off the gap added after the last line.
    return std::max(0, y - kGap);
}

QSize GlyphRow::sizeHint() const { return {160, heightForWidth(160)}; }
int GlyphRow::heightForWidth(int width) const { return arrange(width, false); }
void GlyphRow::resizeEvent(QResizeEvent*) { arrange(width(), true); }
void GlyphRow::paintEvent(QPaintEvent*) {}

RackSlot::RackSlot(Scheduler& scheduler, int index, QWidget* parent)
    : QAbstractButton(parent),
      index_(index),
      highlight_(new FrameAnimation(scheduler, kSelect, this)),
      glyphs_(new GlyphRow(scheduler)),
      missing_(new QLabel),
      warnDot_(new QWidget),
      name_(new QLabel),
      count_(new QLabel),
      range_(new QLabel) {
    setObjectName(QStringLiteral("ai_rack_slot_%1").arg(index));
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    missing_->setAlignment(Qt::AlignCenter);
    missing_->setWordWrap(true);
    missing_->setObjectName("ai_rack_missing");
    warnDot_->setFixedSize(kWarnDot, kWarnDot);
    warnDot_->setAttribute(Qt::WA_StyledBackground);
    // Keeps way names and labels from being read as rich text.
    for (QLabel* label : {name_, count_, range_}) label->setTextFormat(Qt::PlainText);
    name_->setObjectName("ai_rack_name");
    count_->setObjectName("ai_rack_count");
    range_->setObjectName("ai_rack_range");
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(6);
    nameRow->addWidget(warnDot_, 0, Qt::AlignVCenter);
    nameRow->addWidget(name_, 1);
    auto* side = new QWidget;
    // The width is fixed so that the side columns line up from slot to slot; applyLook() shortens
    // the count to the same width.
    side->setFixedWidth(kSideColumn);
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(2);
    sideColumn->addStretch(1);
    sideColumn->addLayout(nameRow);
    sideColumn->addWidget(count_);
    sideColumn->addWidget(range_);
    sideColumn->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSlotPadding, kSlotPadding, kSlotPadding, kSlotPadding);
    row->setSpacing(10);
    row->addWidget(glyphs_, 1);
    row->addWidget(missing_, 1);
    row->addWidget(side, 0, Qt::AlignRight);
    // Has to follow the layout code, which is what makes these widgets descendants of the slot.
    // Without it a click on a label or a glyph could miss the button.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(highlight_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void RackSlot::setWay(const AiViaConfig& way, const QList<AiViaConfig>& ways, bool selected) {
    // An unchanged selection leaves a running highlight alone, so repeated updates do not restart
    // it. When the slot is hidden or motion is off, the highlight jumps to its end value.
    if (selected != selected_) {
        selected_ = selected;
        if (isVisible() && motionFor(this, kSelect).count() > 0)
            highlight_->animateTo(selected ? 1.0 : 0.0);
        else
            highlight_->setValue(selected ? 1.0 : 0.0);
    }
    // Three cases follow from this: no transducer declared, a class that is not found, and a known
    // class. The first two show a message in place of the glyphs and a dash as the count.
    const std::optional<TransducerClass> transducer = way.transducer ? way.transducer->transducerClass() : std::nullopt;
    const int quantity = way.transducer ? way.transducer->quantity : 0;
    glyphs_->setVisible(bool(transducer));
    missing_->setVisible(!transducer);
    if (!way.transducer)
        missing_->setText(pickFor(this, "no transducer", "sin transductor", "sem transdutor"));
    else if (!transducer)
        missing_->setText(pickFor(this, "speaker not recognized — declare it again", "altavoz no reconocido — decláralo de nuevo",
                                  "alto-falante não reconhecido — declare-o novamente"));
    if (transducer) glyphs_->setTransducers(*transducer, quantity, selected);
    // Slots are reused by position, so the name has to follow the way now shown.
    warnDot_->setObjectName(QStringLiteral("ai_rack_warn_") + way.id);
    // The dot marks a way that has no output yet.
    warnDot_->setVisible(way.channels.isEmpty());
    name_->setText(viaLabel(ways, way.id).toUpper());
    count_->setText(transducer ? QString::number(quantity) + QString::fromUtf8(" × ") + transducer->label()
                               : QString::fromUtf8("—"));
    // The tooltip holds the full text from which applyLook() makes the shortened label, so it must
    // be set before that call.
    count_->setToolTip(count_->text());
    range_->setVisible(bool(transducer));
    if (transducer) range_->setText(bandLabel(*transducer));
    applyLook();
}

void RackSlot::setPulse(double pulse) { glyphs_->setPulse(pulse); }

QSize RackSlot::sizeHint() const { return layout()->sizeHint(); }
QSize RackSlot::minimumSizeHint() const { return layout()->minimumSize(); }

void RackSlot::paintEvent(QPaintEvent*) {
    const double t = highlight_->value();
    // An unselected slot has no frame of its own. Halfway through the change, at 0.5, the fill has
    // an opacity of 0.035 and the outline 0.275.
    if (t <= 0 || !findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(withAlphaF(colors.accent, 0.07 * t));
    painter.setPen(QPen(withAlphaF(colors.accent, 0.55 * t), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 10, 10);
}

void RackSlot::changeEvent(QEvent* event) {
    // A new parent or palette can mean other theme colours.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QAbstractButton::changeEvent(event);
}

void RackSlot::showEvent(QShowEvent* event) {
    applyLook();
    QAbstractButton::showEvent(event);
}

// Does nothing until a theme can be found, which is why showing the slot and moving it to another
// parent call it again.
void RackSlot::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(missing_, AppTypography::bodySmall(colors.textMuted));
    applyTextStyle(name_, AppTypography::chipNormal(selected_ ? colors.accent : colors.textPrimary));
    applyTextStyle(count_, AppTypography::labelCompact(colors.textSecondary));
    applyTextStyle(range_, AppTypography::labelCompact(selected_ ? colors.highlight : colors.textMuted));
    // Measured after the count has its new text style, since another font would give another
    // width.
    const QFontMetrics metrics(count_->font());
    // Starts from the tooltip rather than from the label, whose text may already have been cut.
    count_->setText(metrics.elidedText(count_->toolTip(), Qt::ElideRight, kSideColumn));
    warnDot_->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(colors.warning.name()).arg(kWarnDot / 2));
}

SystemRack::SystemRack(Scheduler& scheduler, std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), onChoose_(std::move(onChoose)), pulse_(new FrameAnimation(scheduler, kPulse, this)) {
    setObjectName("ai_system_rack");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    pulse_->setFrameInterval(kPulseFrame);
    connect(pulse_, &FrameAnimation::ticked, this, [this] {
        // One animation for the whole rack keeps the slots in step.
        for (RackSlot* slot : slots_) slot->setPulse(pulse_->value());
    });
    followMotionSetting();
}

double SystemRack::pulse() const { return pulse_->value(); }

// Brings the pulse in line with the motion setting and can be called repeatedly: a pulse already
// running is left alone, so the breath does not jump back to its start.
void SystemRack::followMotionSetting() {
    if (!MotionSettings::animationsEnabled()) {
        pulse_->stop();
        pulse_->setValue(0);
        // Hands the resting phase on directly, so the speakers do not stay in the middle of a
        // breath once the animation has stopped.
        for (RackSlot* slot : slots_) slot->setPulse(0);
    } else if (!pulse_->isRunning()) {
        pulse_->repeat();
    }
}

// Adds and removes slots at the end alone. Going from 3 ways to 5 keeps the first three and
// appends two, each with a divider above it.
void SystemRack::setWays(const QList<AiViaConfig>& ways, int selectedIndex) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (slots_.size() > ways.size()) {
        delete slots_.takeLast();
        // There is one divider fewer than slots, so the last remaining slot goes without one.
        if (!dividers_.isEmpty()) delete dividers_.takeLast();
    }
    while (slots_.size() < ways.size()) {
        if (!slots_.isEmpty()) {
            auto* divider = new QWidget;
            divider->setObjectName("ai_rack_divider");
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            if (findThemeData(this))
                divider->setStyleSheet(QStringLiteral("background: %1;").arg(QuorvalenTheme::of(this).border.name()));
            column->addWidget(divider);
            dividers_ << divider;
        }
        const int index = int(slots_.size());
        auto* slot = new RackSlot(scheduler_, index);
        // The captured index stays right because slots keep their position for as long as they
        // exist.
        connect(slot, &QAbstractButton::clicked, this, [this, index] { onChoose_(index); });
        column->addWidget(slot);
        slots_ << slot;
    }
    for (int i = 0; i < ways.size(); ++i) slots_[i]->setWay(ways[i], ways, i == selectedIndex);
    followMotionSetting();
    // New slots start at pulse 0; this lets them join the breath in progress.
    for (RackSlot* slot : slots_) slot->setPulse(pulse_->value());
}

// The motion setting may have changed while the rack was hidden, and dividers made before a theme
// was found still lack their colour.
void SystemRack::showEvent(QShowEvent* event) {
    followMotionSetting();
    if (findThemeData(this))
        for (QWidget* divider : dividers_)
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(QuorvalenTheme::of(this).border.name()));
    QWidget::showEvent(event);
}

void SystemRack::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The larger inset at the bottom leaves room for the shadow, which is shifted down by 3 px.
    const QRectF panel = QRectF(rect()).adjusted(1, 1, -1, -5);
    // Painted before the panel, which covers the part of the shadow beneath it.
    paintSoftShadow(painter, panel, kPanelRadius, withAlphaF(colors.scrim, 0.25), QPointF(0, 3), 6);
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    fill.setColorAt(0, colors.surfaceRaised);
    fill.setColorAt(1, colors.background);
    painter.setBrush(fill);
    painter.setPen(QPen(colors.borderStrong, 1.4));
    painter.drawRoundedRect(panel, kPanelRadius, kPanelRadius);
}

}  // namespace quorvalen
