/*
 * Creates the quick-settings widgets from a start value and a callback, with the given context as
 * parent. Dropdowns carry each value as item data and hand it back in its own type; switches, the
 * volume slider and the colour row report through their own signals or a picker. Start values are
 * set before the callback is connected, so building a control does not call it. After that, values
 * flow from the control to the caller through the callback.
 */
#include "screens/landing/dialogs/realtime_tuning_builders.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "core/async/detach.h"
#include "screens/landing/dialogs/hsv_color_picker_dialog.h"
#include "screens/landing/dialogs/lab_controls.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// A number without a case reads as off, as 0 does. A new entry in smoothingChoices() therefore
// needs its own case here, or the list would show a second "off".
QString smoothingLabel(int divisions) {
    switch (divisions) {
        case 1: return LandingTexts::smoothing1();
        case 3: return LandingTexts::smoothing3();
        case 6: return LandingTexts::smoothing6();
        case 12: return LandingTexts::smoothing12();
        case 24: return LandingTexts::smoothing24();
        case 36: return LandingTexts::smoothing36();
        case 48: return LandingTexts::smoothing48();
        default: break;
    }
    return LandingTexts::smoothingOff();
}

// T has to be a type the item data converts to, as value<T>() reads it back. The result of
// select() is not used, so a current value missing from the items raises no error.
template <typename T>
LabDropdown* dropdown(QWidget* context, const QString& key, const QString& label, const DropdownItems& items,
                      const QVariant& current, std::function<void(T)> onChanged) {
    auto* box = new LabDropdown(key, label, context);
    buildDropdownItems(box->combo(), items);
    box->select(current);
    // activated fires for choices made by the user, not for select() or a refill from code. It
    // also fires when the item already shown is picked again, so the callback may get an unchanged
    // value.
    QObject::connect(box->combo(), &QComboBox::activated, box, [box, onChanged = std::move(onChanged)](int index) {
        const QVariant value = box->combo()->itemData(index);
        if (!value.isValid() || !onChanged) return;  // a selection of none
        onChanged(value.value<T>());
    });
    return box;
}

// The colour row: label, swatch and chevron; owns its shown colour.
class CurveColorRow : public QAbstractButton {
public:
    CurveColorRow(const QString& key, const QString& label, QColor color, std::function<void(QColor)> onChanged,
                  QWidget* parent)
        : QAbstractButton(parent), color_(std::move(color)), onChanged_(std::move(onChanged)) {
        setObjectName(key);
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // The row may grow wider than its hint of 260, while its height stays at the hint's 44.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // pick() is a coroutine that waits for the picker, and a clicked handler cannot await it,
        // so the task is passed to detach().
        connect(this, &QAbstractButton::clicked, this, [this] { detach(pick(), "landing_curve_color"); });
    }
    QSize sizeHint() const override { return {260, 44}; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            QColor tint = colors.textPrimary;
            tint.setAlpha(isDown() ? 26 : 12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(colors.textPrimary);
        // The parts are placed from the right edge inwards. In a row of 260 by 44 the chevron
        // starts at x 234, the swatch centre is at 214 with radius 12, and the text box runs from
        // 8 to 194, which leaves 8 pixels before the swatch. Longer labels are elided to that box.
        const QRectF chevron(width() - 8 - 18, (height() - 18) / 2.0, 18, 18);
        const QPointF swatch(chevron.left() - 8 - 12, height() / 2.0);
        const QRectF textBox(8, 0, swatch.x() - 12 - 8 - 8, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
        // The ring in the text colour marks the swatch's edge even when the chosen colour is close
        // to the surface behind it.
        painter.setPen(QPen(colors.textPrimary, 1.5));
        painter.setBrush(color_);
        painter.drawEllipse(swatch, 12, 12);
        paintLineIcon(painter, LineIconKind::chevronRight, chevron, colors.textSecondary);
    }

private:
    QCoro::Task<void> pick() {
        // The row can be deleted while the picker is open. The guard is tested first after the
        // wait, before any member is touched; the old colour is a local copy for the same reason.
        QPointer<CurveColorRow> self(this);
        const QColor before = color_;
        const std::optional<QColor> chosen =
            co_await showHsvColorPickerDialog(this, before, QStringLiteral("curve_color"), text());
        // Comparing rgba() values makes the test one of 8-bit channels, so the same colour held as
        // HSV on one side and RGB on the other counts as unchanged.
        if (!self || !chosen || chosen->rgba() == before.rgba()) co_return;
        // The new colour is stored before the callback runs, so color() already returns it there.
        color_ = *chosen;
        update();
        if (onChanged_) onChanged_(*chosen);
    }

    QColor color_;
    std::function<void(QColor)> onChanged_;
};

// The output level text above its slider.
class PinkNoiseVolumeControl : public QWidget {
public:
    PinkNoiseVolumeControl(double volume, std::function<void(double)> onChanged, QWidget* parent)
        : QWidget(parent),
          text_(new QLabel(this)),
          slider_(new LabUnitSlider("realtime_pink_noise_volume_slider", volume, this)),
          onChanged_(std::move(onChanged)) {
        text_->setObjectName("realtime_pink_noise_volume_text");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(text_);
        column->addWidget(slider_);
        // The slider has its start value by now, so only later changes reach the callback. The
        // integer argument of the signal is dropped in favour of unitValue(), which maps 0..100 to
        // 0..1.
        connect(slider_, &QSlider::valueChanged, this, [this] {
            showLevel(slider_->unitValue());
            if (onChanged_) onChanged_(slider_->unitValue());
        });
        // No signal has announced the start value, so the text is filled in by hand.
        showLevel(volume);
    }

protected:
    void changeEvent(QEvent* event) override {
        // The label's style sheet holds a fixed colour, so a palette change needs it written again
        // from the current theme.
        if (event->type() == QEvent::PaletteChange) showLevel(slider_->unitValue());
        QWidget::changeEvent(event);
    }

private:
    // Non-finite input is caught before the clamp, because NaN would pass through it and has no
    // usable rounded value. Thus 0.456 shows as 46, 1.7 as 100 and NaN as 0. Without theme data
    // the text is still set, only unstyled.
    void showLevel(double volume) {
        const double shown = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
        text_->setText(LandingTexts::pinkNoiseVolume(int(std::lround(shown * 100))));
        if (findThemeData(this)) styleLabel(text_, QuorvalenTheme::of(this).textPrimary, 13, 500);
    }

    QLabel* text_;
    LabUnitSlider* slider_;
    std::function<void(double)> onChanged_;
};

QWidget* toggle(QWidget* context, const char* key, const QString& label, bool on, std::function<void(bool)> onChanged) {
    auto* tile = new LabSwitchTile(key, label, on, context);
    // toggled fires on every change of state, including one made by setChecked() from code, unlike
    // the signal used for the dropdowns.
    QObject::connect(tile, &QAbstractButton::toggled, tile, [onChanged = std::move(onChanged)](bool value) {
        if (onChanged) onChanged(value);
    });
    return tile;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QList<int>& smoothingChoices() {
    static const QList<int> values{0, 1, 3, 6, 12, 24, 36, 48};
    return values;
}

const QList<double>& averagingChoices() {
    static const QList<double> values{0.2, 0.5, 1, 2, 4, 6, 8, 10};
    return values;
}

void buildDropdownItems(QComboBox* combo, const DropdownItems& items) {
    // Clearing and refilling change the current index, and the blocker keeps the combo's signals
    // for that from its listeners until the function returns. The former selection is lost, so the
    // caller has to select again afterwards.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const auto& [label, value] : items) combo->addItem(QString(label).replace('\n', ' '), value);
}

QWidget* buildAveragingControls(QWidget* context, double seconds, std::function<void(double)> onChanged) {
    DropdownItems items;
    for (double value : averagingChoices()) items.append({LandingTexts::secondsValue(value), value});
    return dropdown<double>(context, QStringLiteral("realtime_temporal_average_dropdown"),
                            LandingTexts::temporalAverageLabel(), items, seconds, std::move(onChanged));
}

QWidget* buildSmoothingControl(QWidget* context, int divisions, std::function<void(int)> onChanged) {
    DropdownItems items;
    for (int value : smoothingChoices()) items.append({smoothingLabel(value), value});
    return dropdown<int>(context, QStringLiteral("realtime_smoothing_dropdown"), LandingTexts::tfSmoothingLabel(),
                         items, divisions, std::move(onChanged));
}

QWidget* buildAnalysisModeControl(QWidget* context, LandingAnalysisMode mode,
                                  std::function<void(LandingAnalysisMode)> onChanged, const QString& key) {
    // The mode is stored as an int, and the current mode is cast the same way so that both sides
    // of the lookup have one type.
    const DropdownItems items{{LandingTexts::analysisModeTfDual(), int(LandingAnalysisMode::tfDual)},
                              {LandingTexts::analysisModeTfInternalRef(), int(LandingAnalysisMode::tfInternalRef)},
                              {LandingTexts::analysisModeRtaSimple(), int(LandingAnalysisMode::rtaSimple)}};
    return dropdown<int>(context, key, LandingTexts::analysisModeLabel(), items, int(mode),
                         [onChanged = std::move(onChanged)](int value) {
                             // The wrapper is itself a non-empty function, so the null test in
                             // dropdown() cannot notice an empty callback; it has to be tested
                             // here.
                             if (onChanged) onChanged(LandingAnalysisMode(value));
                         });
}

QWidget* buildRealtimeInputInterfaceControl(QWidget* context, const QList<AudioDevice>& devices,
                                            const std::optional<QString>& selectedId,
                                            std::function<void(QString)> onChanged) {
    // With no devices the result is a plain label and the callback is dropped, so callers must not
    // count on getting a dropdown.
    if (devices.isEmpty()) {
        auto* none = new QLabel(LandingTexts::noInputInterface(), context);
        none->setObjectName("realtime_no_input_interface_label");
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        if (findThemeData(context)) styleLabel(none, QuorvalenTheme::of(context).textSecondary, 13);
        return none;
    }
    DropdownItems items;
    // first() needs a non-empty list, which the early return ensures. Falling back to the first
    // device only changes what is shown: the callback is not called, so a caller that needs the
    // effective id must work it out by the same rule.
    QString shown = devices.first().id;
    for (const AudioDevice& device : devices) {
        items.append({device.name, device.id});
        if (selectedId && device.id == *selectedId) shown = device.id;
    }
    return dropdown<QString>(context, QStringLiteral("realtime_input_interface_dropdown"),
                             LandingTexts::inputInterfaceLabel(), items, shown, std::move(onChanged));
}

QWidget* buildRealtimeInstantDelayOverlayToggle(QWidget* context, bool on, std::function<void(bool)> onChanged) {
    return toggle(context, "realtime_instant_delay_overlay_switch", LandingTexts::showInstantDelayOverlayLabel(), on,
                  std::move(onChanged));
}

QWidget* buildRealtimeCoherenceOverlayToggle(QWidget* context, bool on, std::function<void(bool)> onChanged) {
    return toggle(context, "realtime_coherence_overlay_switch", LandingTexts::showCoherenceOverlayLabel(), on,
                  std::move(onChanged));
}

QWidget* buildPinkNoiseVolumeControl(QWidget* context, double volume, std::function<void(double)> onChanged) {
    return new PinkNoiseVolumeControl(volume, std::move(onChanged), context);
}

// The row keeps its own copy of the colour, and the caller learns of later choices through the
// callback.
QWidget* buildCurveColorPicker(const QString& key, QWidget* context, const QString& label,
                               std::function<void(QColor)> onChanged, const QColor& color) {
    return new CurveColorRow(key, label, color, std::move(onChanged), context);
}

}  // namespace quorvalen
