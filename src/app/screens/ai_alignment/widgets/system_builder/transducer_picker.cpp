/*
 * Builds the panel that edits one way: its role, its transducer class, how many it has and which
 * processor outputs feed it. State comes down through TransducerPicker::setState, which hands the
 * count to the stepper and the outputs to the grid. Edits go up through the callbacks, and the
 * count and the output marks change only when a later setState brings them back. Colours need
 * theme data found from the widget, so styling runs on show, on a parent or palette change and
 * after the step buttons are rebuilt, not in the constructors.
 */
#include "screens/ai_alignment/widgets/system_builder/transducer_picker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"
#include "screens/ai_alignment/widgets/system_builder/via_role_label.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/hold_to_repeat_button.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

constexpr QSize kStepButton{44, 40};
constexpr int kStepIcon = 20;
// The number has a fixed width, so the step buttons stay in place when the count gains a digit.
constexpr int kCountBox = 64;


// One output of the grid.
class ChannelTile final : public QAbstractButton {
public:
    ChannelTile(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
        // Indexes count from 0 but the face counts from 1: index 0 reads "1".
        setText(QString::number(index + 1));
        setFixedSize(ChannelPicker::kTile, ChannelPicker::kTile);
        setCursor(Qt::PointingHandCursor);
    }
    // A taken output is disabled, so it gives no clicks; the grid calls this for its tiles at each
    // new state.
    void setMarks(bool marked, bool taken) {
        marked_ = marked;
        taken_ = taken;
        setEnabled(!taken);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the widest pen, 1.5 px, so the stroke is not cut off at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(marked_ ? withAlphaF(colors.accent, 0.14) : colors.surfaceRaised);
        // Marked wins over focus: a marked tile keeps the accent frame when it has the keyboard
        // focus.
        painter.setPen(QPen(marked_ ? colors.accent : hasFocus() ? colors.focus : colors.border, marked_ ? 1.5 : 1));
        painter.drawRoundedRect(box, 8, 8);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // Taken wins over marked here, so the number is muted even where the frame is accented.
        painter.setPen(taken_ ? colors.textMuted : marked_ ? colors.accent : colors.textPrimary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    int index_;
    bool marked_ = false;
    bool taken_ = false;
};

// The step button's face: an icon of 20 px in a 44 × 40 box.
class StepFace final : public QToolButton {
public:
    // The enabled state is chosen once, here; QuantityStepper swaps the whole button when a step
    // becomes possible or impossible.
    StepFace(LineIconKind icon, bool enabled) : icon_(icon) {
        setFixedSize(kStepButton);
        setIconSize(QSize(kStepIcon, kStepIcon));
        setAutoRaise(true);
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The icon is drawn in a theme colour, so it has to be made again when the theme changes.
    // Without theme data the icon is left as it was.
    void applyLook() {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        setIcon(lineIcon(icon_, isEnabled() ? colors.textPrimary : colors.textMuted, kStepIcon));
    }

protected:
    void showEvent(QShowEvent* event) override {
        applyLook();
        QToolButton::showEvent(event);
    }

private:
    LineIconKind icon_;
};

// Out of the row at once, deleted once the events in hand (a hold's tick among them) are done.
void discard(QWidget* widget) {
    // On the first build there is no old button yet.
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

// A drop-down field with the app's own arrow at its right end.
class FieldComboBox final : public QComboBox {
protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        if (!findThemeData(this)) return;
        QPainter painter(this);
        // The arrow goes over the finished field in a 20 px box that ends 8 px from the right
        // edge, centred in height: a field 40 px high puts it at y = 10.
        paintLineIcon(painter, LineIconKind::arrowDropDown, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20),
                      QuorvalenTheme::of(this).textSecondary);
    }
};

// The warning frame over the grid while the builder points at it; opacity |sin(3π t)|, or full when
// motion is reduced.
class PointedFrame final : public QWidget {
public:
    explicit PointedFrame(QWidget* parent) : QWidget(parent) {
        setObjectName("ai_channels_pointed");
        // Clicks pass through the frame to the tiles beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setProgress(double progress, QRectF grid) {
        progress_ = progress;
        grid_ = grid;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        // The sine is zero at t = 0, 1/3, 2/3 and 1 and full at 1/6, 1/2 and 5/6, which makes
        // three blinks in one run.
        const double opacity =
            MotionSettings::animationsEnabled() ? std::abs(std::sin(3 * std::numbers::pi * progress_)) : 1.0;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlphaF(QuorvalenTheme::of(this).warning, opacity), 3));
        painter.setBrush(Qt::NoBrush);
        // Half of the 3 px pen, so the whole stroke stays inside the grid's rectangle.
        painter.drawRoundedRect(grid_.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    }

private:
    double progress_ = 0;
    QRectF grid_;
};

}  // namespace

// Leaves its pen and an empty brush set on the painter; a caller that draws on must set its own.
void paintDashedBorder(QPainter& painter, const QRectF& box, double radius, const QColor& color) {
    QPainterPath outline;
    outline.addRoundedRect(box, radius, radius);
    // The width of 1 makes the dash units equal pixels; a pen of 2 would stretch the same pattern
    // to 12 on and 8 off.
    QPen pen(color, 1);
    // Dash and space in units of the pen width: 6 px on, 4 px off.
    pen.setDashPattern({6, 4});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

// Only the number is placed here. The buttons are made by the first showCount, because their names
// and state depend on the way and its count.
QuantityStepper::QuantityStepper(Scheduler& scheduler, std::function<void(int)> onCount, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), onCount_(std::move(onCount)), value_(new QLabel),
      change_(new FrameAnimation(scheduler, kChange, this)) {
    setObjectName("ai_qty_stepper");
    value_->setObjectName("ai_qty_value");
    value_->setAlignment(Qt::AlignCenter);
    value_->setFixedWidth(kCountBox);
    auto* fade = new QGraphicsOpacityEffect(value_);
    // The label owns the effect, and the tick handler below keeps a plain pointer to it. Setting
    // another effect on the label would delete this one and leave that pointer dangling.
    value_->setGraphicsEffect(fade);
    connect(change_, &FrameAnimation::ticked, this, [this, fade] {
        const double t = easeOut(change_->value());
        fade->setOpacity(t);
        QFont font = value_->font();
        // The number grows from 80 % to full size while it fades in: 13 px at t = 0, 14 px at 0.5
        // and 16 px at 1.
        font.setPixelSize(int(std::lround(16 * (0.8 + 0.2 * t))));
        value_->setFont(font);
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(value_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The first count and a change of way are shown at once. A new count for the same way waits for
// the event loop, so buttons are not swapped in the middle of the press that caused it, and
// several counts in one turn collapse into the last: 3, 4, 5 shows only 5.
void QuantityStepper::setCount(int count, const QString& wayId) {
    if (count_ < 0 || wayId != wayId_) {
        showCount(count, wayId);
        return;
    }
    // While a call is queued, even the count now on show must be stored. With 3 shown and 4
    // waiting, a return to 3 has to overwrite the 4.
    if (count == count_ && !pending_) return;
    pendingCount_ = count;
    if (pending_) return;
    pending_ = true;
    QPointer<QuantityStepper> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, wayId] {
            if (!self) return;
            self->pending_ = false;
            self->showCount(self->pendingCount_, wayId);
        },
        Qt::QueuedConnection);
}

void QuantityStepper::showCount(int count, const QString& wayId) {
    // Only a different count of the same way is animated; the first count and another way's count
    // appear without motion.
    const bool changed = count_ >= 0 && count != count_ && wayId == wayId_;
    // Minus works from 2 upwards, so a step never asks for less than 1; plus stops at kMax in the
    // same way.
    const bool minusOn = count >= 2;
    const bool plusOn = count <= kMax - 1;
    // A button is kept while its state and way stay the same, so a running hold is not cut off by
    // each new count. From 2 to 3 minus stays; from 2 to 1 it is replaced. A new way always
    // replaces it, since the way's id is part of its name.
    const bool rebuildMinus = !minus_ || minus_->isEnabled() != minusOn || wayId != wayId_;
    const bool rebuildPlus = !plus_ || plus_->isEnabled() != plusOn || wayId != wayId_;
    count_ = count;
    // Must be set before makeButton, which reads wayId_ for the names.
    wayId_ = wayId;
    value_->setText(QString::number(count));
    auto* row = static_cast<QHBoxLayout*>(layout());
    // An inert button replaces a held one, which ends the hold.
    if (rebuildMinus) {
        discard(minus_);
        minus_ = makeButton(false, minusOn);
        // A discarded button may still be in the row, but it is hidden and takes no space, so the
        // first position is still left of the number.
        row->insertWidget(0, minus_);
    }
    if (rebuildPlus) {
        discard(plus_);
        plus_ = makeButton(true, plusOn);
        row->addWidget(plus_);
    }
    // A duration of zero means no motion: the number goes straight to its final look.
    if (changed && motionFor(this, kChange).count() > 0) {
        change_->setValue(0);
        change_->animateTo(1);
    } else {
        // Stopped first, so that a fade still running from the previous count cannot go on below
        // full opacity.
        change_->stop();
        change_->setValue(1);
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(value_->graphicsEffect())) fade->setOpacity(1);
    }
    // Comes after the buttons are in the row, because applyLook finds the faces among this
    // widget's children.
    applyLook();
}

// Gives a bare disabled face when the step is impossible, otherwise a HoldToRepeatButton around an
// enabled face. Both are plain widgets to showCount, which compares their isEnabled() with the
// state it needs.
QWidget* QuantityStepper::makeButton(bool plus, bool enabled) {
    const LineIconKind icon = plus ? LineIconKind::plus : LineIconKind::minus;
    if (!enabled) {
        auto* face = new StepFace(icon, false);
        face->setObjectName(QString());
        return face;
    }
    const int delta = plus ? 1 : -1;
    // The new count is worked out at the press from count_, not when the button is made, so a
    // button that is kept continues from the latest count shown. The callback only asks for the
    // count; it does not store it.
    auto* button = new HoldToRepeatButton(
        scheduler_, [this, delta] { onCount_(count_ + delta); },
        [icon](std::function<void()> onPressed) {
            auto* face = new StepFace(icon, true);
            QObject::connect(face, &QToolButton::clicked, face, [onPressed] { onPressed(); });
            return face;
        });
    // For a way with id "w1" the names are ai_qty_plus_w1 and, for the face, ai_qty_plus_w1_face.
    button->setObjectName(QStringLiteral("ai_qty_") + (plus ? "plus" : "minus") + "_" + wayId_);
    button->button()->setObjectName(button->objectName() + QStringLiteral("_face"));
    return button;
}

void QuantityStepper::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void QuantityStepper::showEvent(QShowEvent* event) {
    applyLook();
    QWidget::showEvent(event);
}

void QuantityStepper::applyLook() {
    if (!findThemeData(this)) return;
    applyTextStyle(value_, AppTypography::cardTitle(QuorvalenTheme::of(this).textPrimary));
    // Reaches the faces inside the hold buttons too, as the search goes through all descendants.
    for (StepFace* face : findChildren<StepFace*>()) face->applyLook();
}

ChannelPicker::ChannelPicker(std::function<void(QList<int>)> onChannels, QWidget* parent)
    : QWidget(parent), onChannels_(std::move(onChannels)), pointed_(new PointedFrame(this)) {
    setObjectName("ai_channel_grid");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Tiles are rebuilt only when the way or the number of outputs changes; otherwise they are just
// marked again, so a tile keeps its keyboard focus after a tap.
void ChannelPicker::setState(const QString& wayId, const QList<int>& channels, const QSet<int>& taken, int channelCount) {
    const bool regrid = wayId != wayId_ || tiles_.size() != channelCount;
    wayId_ = wayId;
    channels_ = channels;
    taken_ = taken;
    if (regrid) {
        qDeleteAll(tiles_);
        tiles_.clear();
        for (int index = 0; index < channelCount; ++index) {
            auto* tile = new ChannelTile(index, this);
            tile->setObjectName(QStringLiteral("ai_channel_%1_%2").arg(wayId).arg(index));
            connect(tile, &QAbstractButton::clicked, this, [this, index] {
                if (taken_.contains(index)) return;
                HapticFeedback::impact(HapticImpact::light);
                // Works on a copy, and channels_ stays as it is until setState. Outputs stand in
                // the order of tapping, not sorted: from [0, 2], a tap on 1 sends [0, 2, 1] and a
                // tap on 0 sends [2].
                QList<int> next = channels_;
                if (next.contains(index))
                    next.removeAll(index);
                else
                    next.push_back(index);
                onChannels_(next);
            });
            // A child added to a parent that is already visible stays hidden until it is shown.
            tile->show();
            tiles_ << tile;
        }
        // The height depends on the number of tiles, so the layout has to ask again.
        updateGeometry();
    }
    for (int index = 0; index < tiles_.size(); ++index)
        static_cast<ChannelTile*>(tiles_[index])->setMarks(channels.contains(index), taken.contains(index));
    // Needed here as well as on resize: new tiles start at the top left corner, and the grid's
    // size may not change.
    place();
    update();
}

// No progress hides the frame. It is raised each time because tiles made after it would otherwise
// stand above it.
void ChannelPicker::setBlink(std::optional<double> progress) {
    blink_ = progress;
    pointed_->setVisible(progress.has_value());
    pointed_->raise();
    // The frame widget already covers the grid, so the rectangle is given in its own coordinates,
    // from 0, 0.
    if (progress) static_cast<PointedFrame*>(pointed_)->setProgress(*progress, QRectF(pointed_->rect()));
}

// Null for an index outside the grid.
QAbstractButton* ChannelPicker::tile(int index) const { return tiles_.value(index); }

// A line of n tiles has n - 1 gaps, so one gap is added to the width before dividing. With tiles
// of 40 and gaps of 8, 184 px would hold 192 / 48 = 4. At least 1, since callers divide by it.
int ChannelPicker::perLine(int width) const { return std::max(1, (width + kGap) / (kTile + kGap)); }

int ChannelPicker::heightForWidth(int width) const {
    // Rounds up: 10 tiles at 4 a line give 13 / 4 = 3 lines.
    const int lines = (int(tiles_.size()) + perLine(width) - 1) / perLine(width);
    // Without tiles the formula would give minus one gap, so one tile's height is the least.
    return std::max(kTile, lines * kTile + (lines - 1) * kGap);
}

// Prefers six tiles a line; the actual width decides the real number.
QSize ChannelPicker::sizeHint() const {
    const int width = 6 * kTile + 5 * kGap;
    return {width, heightForWidth(width)};
}

QRect ChannelPicker::gridRect() const {
    // A grid with fewer tiles than fit in a line ends at its last tile: 3 tiles where 6 fit give 3
    // columns, so the frames do not enclose empty space.
    const int columns = std::min(perLine(width()), int(tiles_.size()));
    const int lines = (int(tiles_.size()) + perLine(width()) - 1) / perLine(width());
    return QRect(0, 0, columns * kTile + (columns - 1) * kGap, lines * kTile + (lines - 1) * kGap);
}

void ChannelPicker::place() {
    const int columns = perLine(width());
    // Fills line by line: with 4 columns, index 5 lands in the second column of the second line.
    for (int i = 0; i < tiles_.size(); ++i) tiles_[i]->move((i % columns) * (kTile + kGap), (i / columns) * (kTile + kGap));
    // The frame stands over the tiles.
    pointed_->setGeometry(gridRect());
}

void ChannelPicker::resizeEvent(QResizeEvent*) { place(); }

void ChannelPicker::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF grid = QRectF(gridRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The dashed outline shows that the way has no output yet.
    if (channels_.isEmpty()) paintDashedBorder(painter, grid, 8, colors.borderStrong);
}

// Each edit starts from workingTransducer and replaces one part of it: the stepper passes only a
// count, the class field only a class id.
TransducerPicker::TransducerPicker(Scheduler& scheduler, QStringList roles, Actions actions, QWidget* parent)
    : QWidget(parent),
      roles_(std::move(roles)),
      actions_(std::move(actions)),
      title_(new QLabel),
      role_(new FieldComboBox),
      transducer_(new FieldComboBox),
      quantity_(new QuantityStepper(scheduler, [this](int count) { actions_.update(workingTransducer().copyWith(std::nullopt, count)); })),
      channels_(new ChannelPicker([this](QList<int> channels) { actions_.updateChannels(std::move(channels)); })),
      mirrored_(new QLabel),
      bandSlot_(new QWidget) {
    setObjectName("ai_transducer_picker");
    title_->setObjectName("ai_picker_title");
    // Captions are collected so that applyLook can style them together.
    const auto caption = [this](const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        captions_ << label;
        return label;
    };
    // The item shows the translated label and carries the role itself as data, which is what
    // updateRole receives.
    for (const QString& role : roles_) role_->addItem(viaRoleLabel(currentL10n(), role), role);
    fillClasses();
    // Together with the size policy this takes the field's minimum width from 12 characters, so a
    // long class name does not widen the panel.
    transducer_->setMinimumContentsLength(12);
    transducer_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (QComboBox* field : {role_, transducer_}) field->setMinimumHeight(40);
    // activated comes only from the user's choice, not from setCurrentIndex, so setState does not
    // send its own values back as edits.
    connect(role_, &QComboBox::activated, this, [this](int index) { actions_.updateRole(role_->itemData(index).toString()); });
    connect(transducer_, &QComboBox::activated, this,
            [this](int index) { actions_.update(workingTransducer().copyWith(transducer_->itemData(index).toString())); });
    auto* channelsHeader = new QHBoxLayout;
    channelsHeader->setContentsMargins(0, 0, 0, 0);
    const QString channelsTitle = pickFor(this, "Processor channels", "Canales del procesador", "Canais do processador");
    channelsHeader->addWidget(caption(channelsTitle), 1);
    channelsHeader->addWidget(new HelpButton(
        channelsTitle,
        {pickFor(this, "Tap the processor outputs that feed this way.", "Toca las salidas del procesador que alimentan esta vía.",
                 "Toque nas saídas do processador que alimentam esta via."),
         pickFor(this,
                 "Mirrored system (left/right)? Select the channels of BOTH sides on this same via — do not create one via per side.",
                 "¿Sistema espejado (izquierda/derecha)? Selecciona los canales de AMBOS lados en esta misma vía — no crees una vía por lado.",
                 "Sistema espelhado (esquerda/direita)? Selecione os canais dos DOIS lados nesta mesma via — não crie uma via por lado.")},
        "ai_channels_help"));
    mirrored_->setText(pickFor(this, "Mirrored? Select both sides on this via", "¿Espejado? Selecciona ambos lados en esta vía",
                               "Espelhado? Selecione os dois lados nesta via"));
    mirrored_->setWordWrap(true);
    auto* bandRow = new QHBoxLayout(bandSlot_);
    bandRow->setContentsMargins(0, 0, 0, 0);
    // Takes up the rest of the row, so a chip inserted before it stays at the left.
    bandRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);
    column->addWidget(title_);
    column->addWidget(caption(pickFor(this, "Role in the system", "Función en el sistema", "Função no sistema")));
    column->addWidget(role_);
    column->addWidget(caption(pickFor(this, "Transducer", "Transductor", "Transdutor")));
    column->addWidget(transducer_);
    column->addWidget(caption(pickFor(this, "How many in this way", "Cuántos en esta vía", "Quantos nesta via")));
    column->addWidget(quantity_, 0, Qt::AlignLeft);
    column->addLayout(channelsHeader);
    column->addWidget(channels_);
    column->addWidget(mirrored_);
    column->addWidget(bandSlot_);
}

// For a way without a transducer this gives the default class of its role and a count of 1. It is
// shown as the selection but way_ is not changed; the first edit of class or count sends it on,
// with the edited part replaced.
ViaTransducer TransducerPicker::workingTransducer() const {
    return way_.transducer ? *way_.transducer : ViaTransducer{TransducerCatalog::defaultClassIdFor(way_.role), 1};
}

// Keeps classIds_ in the same order as the field's items, so a position in one is valid in the
// other.
void TransducerPicker::fillClasses() {
    const QList<TransducerClass> classes = TransducerCatalog::orderedByBand();
    QList<QString> ids;
    for (const TransducerClass& transducer : classes) ids << transducer.id;
    // With the same ids in the same order the list is left alone, which also keeps its selection.
    if (ids == classIds_) return;
    transducer_->clear();
    for (const TransducerClass& transducer : classes) transducer_->addItem(transducer.label(), transducer.id);
    classIds_ = ids;
}

void TransducerPicker::setState(const AiViaConfig& way, const QList<AiViaConfig>& ways, const QSet<int>& taken, int channelCount) {
    // Stored first, because workingTransducer below reads it.
    way_ = way;
    // The catalogue may have been replaced by the service's since the last state.
    fillClasses();
    title_->setText(viaLabel(ways, way.id).toUpper());
    role_->setObjectName(QStringLiteral("ai_role_") + way.id);
    transducer_->setObjectName(QStringLiteral("ai_transducer_") + way.id);
    // A role that is not in the list gives -1, which leaves the field without a selection.
    role_->setCurrentIndex(int(roles_.indexOf(way.role)));
    const ViaTransducer working = workingTransducer();
    const std::optional<TransducerClass> transducer = working.transducerClass();
    // Follows fillClasses, since refilling clears the selection. Without a class nothing is
    // selected and no chip is made.
    transducer_->setCurrentIndex(transducer ? int(classIds_.indexOf(transducer->id)) : -1);
    quantity_->setCount(working.quantity, way.id);
    channels_->setState(way.id, way.channels, taken, channelCount);
    // The chip's text is fixed when it is made, so each state gets a new one. Deleting the old
    // chip also takes it out of the row.
    delete band_;
    band_ = nullptr;
    if (transducer) {
        band_ = new InfoChip(LineIconKind::shield,
                             pickFor(this, "Crossover allowed: ", "Crossover permitido: ", "Crossover permitido: ") +
                                 frequencyText(transducer->hpfMinHz) + pickFor(this, " to ", " a ", " a ") +
                                 frequencyText(transducer->lpfMaxHz),
                             InfoChipTone::info, "ai_band_chip");
        static_cast<QHBoxLayout*>(bandSlot_->layout())->insertWidget(0, band_);
    }
    // A hidden slot drops out of the column together with its spacing.
    bandSlot_->setVisible(bool(transducer));
}

void TransducerPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void TransducerPicker::showEvent(QShowEvent* event) {
    applyLook();
    QWidget::showEvent(event);
}

void TransducerPicker::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The short accent bar before the way's label.
    const QRect title = title_->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    // The bar stands in the column's left margin: with the title at x = 14 it runs from 6 to 9,
    // and it is 2 px shorter than the title at each end.
    painter.drawRoundedRect(QRectF(title.left() - 8, title.top() + 2, 3, title.height() - 4), 1.5, 1.5);
}

void TransducerPicker::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(title_, AppTypography::chipNormal(colors.accent));
    for (QLabel* caption : captions_) applyTextStyle(caption, AppTypography::labelNormal(colors.textSecondary));
    applyTextStyle(mirrored_, AppTypography::bodySmall(colors.textSecondary));
    // The style removes the native arrow because FieldComboBox paints its own, and the 30 px
    // drop-down area keeps the text clear of it. The selection colour is written as HexArgb, since
    // the default form of name() drops the alpha of 0.25.
    const QString field = QStringLiteral(
                              "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 10px; }"
                              "QComboBox:focus { border-color: %4; }"
                              "QComboBox::drop-down { border: none; width: 30px; } QComboBox::down-arrow { image: none; }"
                              "QComboBox QAbstractItemView { background: %1; color: %2; selection-background-color: %5; }")
                              .arg(colors.surfaceRaised.name(), colors.textPrimary.name(), colors.border.name(),
                                   colors.accent.name(), withAlphaF(colors.accent, 0.25).name(QColor::HexArgb));
    role_->setStyleSheet(field);
    transducer_->setStyleSheet(field);
    // Names too long for the open list end in an ellipsis.
    transducer_->view()->setTextElideMode(Qt::ElideRight);
    // The panel's own background, border and accent bar are painted from the theme, so they need a
    // repaint as well.
    update();
}

}  // namespace quorvalen
