/*
 * Shows a scrolling row of equalizer presets as tiles with small curves, applies a clicked one
 * through the controller and saves the current gains as the custom curve. setInputs works out each
 * tile's look from the gains, the controller's state and the row's own applying and unconfirmed
 * marks; refresh repeats that with the stored bands and gains. Applying runs as a detached
 * coroutine: the row is marked busy first, and the marks are updated when the result arrives.
 * Tiles and curves are matched by position, presets first and custom last.
 */
#include "screens/device_control/input_equalizer/input_equalizer_presets_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/async/detach.h"
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/input_equalizer_custom_store.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace texts = input_equalizer_texts;

namespace {
constexpr int kTileWidth = 76;
constexpr int kTileHeight = 68;
constexpr int kCurveHeight = 32;

QString keyName(InputEqualizerPresetId id) {
    QString name = inputEqualizerPresetIdText(id);
    // Keeps what follows the first dot. Without a dot indexOf gives -1, so the cut starts at 0 and
    // the whole text remains.
    return name.mid(name.indexOf(QLatin1Char('.')) + 1);
}
}  // namespace

// Mouse events pass through to the tile underneath, so a press on the curve still clicks the tile.
MiniatureCurve::MiniatureCurve(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void MiniatureCurve::setCurve(std::vector<int> tenths, QColor curve, QColor zeroLine) {
    // Every rebuild of the row ends up here, so unchanged curves return early and cause no
    // repaint.
    if (tenths == tenths_ && curve == curve_ && zeroLine == zeroLine_) return;
    tenths_ = std::move(tenths);
    curve_ = curve;
    zeroLine_ = zeroLine;
    update();
}

void MiniatureCurve::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    painter.setPen(QPen(zeroLine_, 1.0));
    painter.drawLine(QPointF(0, middle), QPointF(width(), middle));
    // A line needs two points. This also keeps the divisor below from being 0 for a single value,
    // or wrapping around for none.
    if (tenths_.size() < 2) return;
    QPolygonF line;
    const double count = double(tenths_.size() - 1);
    for (size_t i = 0; i < tenths_.size(); ++i) {
        // 60 tenths reach the edge and larger values are cut off there. In a height of 32 the
        // middle is 16, so 30 tenths are drawn at 16 - 0.5 * 16 = 8.
        const double v = std::clamp(tenths_[i] / 60.0, -1.0, 1.0);
        line << QPointF(i * width() / count, middle - v * middle);
    }
    painter.setPen(QPen(curve_, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
}

PresetTile::PresetTile(Scheduler& scheduler, InputEqualizerPresetId id, QWidget* parent)
    : QAbstractButton(parent), id_(id) {
    setObjectName("input_eq_preset_" + keyName(id));
    setFixedSize(kTileWidth, kTileHeight);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    curve_ = new MiniatureCurve(this);
    curve_->setGeometry(8, 8, kTileWidth - 16, kCurveHeight);
    applying_ = new ProgressRing(scheduler, 18, this);
    applying_->setObjectName("input_eq_preset_applying");
    // Centred over the curve: with a width of 76 and a ring of 18 this is x 29, y 15. The signs
    // are created after the curve and therefore lie on top of it.
    applying_->move((kTileWidth - 18) / 2, 8 + (kCurveHeight - 18) / 2);
    warning_ = new LineIcon(LineIconKind::warning, 22, this);
    warning_->setObjectName("input_eq_preset_not_confirmed");
    warning_->move((kTileWidth - 22) / 2, 8 + (kCurveHeight - 22) / 2);
    check_ = new LineIcon(LineIconKind::check, 14, this);
    check_->setObjectName("input_eq_preset_marked");
    check_->move(kTileWidth - 8 - 14, 6);
    for (QWidget* w : std::initializer_list<QWidget*>{applying_, warning_, check_}) {
        // The signs must not swallow clicks meant for the tile, and they stay hidden until a look
        // asks for them.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->hide();
    }
}

// At most one sign shows, in the order applying, not confirmed, marked. The look is stored for
// paintEvent and for the row's click handler, which reads the curve to apply from it.
void PresetTile::setLook(const Look& look) {
    look_ = look;
    setEnabled(look.enabled);
    applying_->setVisible(look.applying);
    warning_->setVisible(!look.applying && look.notConfirmed);
    check_->setVisible(!look.applying && !look.notConfirmed && look.marked);
    const QString name = texts::presetName(this, id_);
    setText(name);
    setAccessibleName(look.notConfirmed ? name + QStringLiteral(". ") + texts::presetNotConfirmed(this) : name);
    if (findThemeData(this)) {
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        curve_->setCurve(look.tenths.value_or(std::vector<int>{}), look.marked ? theme.accent : theme.textPrimary,
                         theme.borderStrong);
        curve_->setVisible(look.tenths.has_value());
        applying_->setColor(theme.processorAccent);
        warning_->setColor(theme.warning);
        check_->setColor(theme.accent);
    }
    update();
}

void PresetTile::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile being applied is disabled like the rest of the row but keeps full opacity, so it
    // stands out from the dimmed ones.
    painter.setOpacity(look_.enabled || look_.applying ? 1.0 : 0.45);
    const double frame = look_.notConfirmed || look_.marked ? 2 : 1;
    // An unconfirmed preset keeps the warning colour even if its curve is also the marked one.
    const QColor frameColor = look_.notConfirmed ? theme.warning : look_.marked ? theme.accent : theme.border;
    painter.setPen(QPen(frameColor, frame));
    painter.setBrush(theme.surfaceRaised);
    // The pen is centred on the outline, so moving it in by half the frame width keeps the whole
    // stroke inside the tile.
    painter.drawRoundedRect(QRectF(rect()).adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2), 10, 10);
    QFont font = painter.font();
    font.setPointSizeF(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(theme.textPrimary);
    // The box starts at y 42, just under the curve, and is 24 high, ending 2 above the tile's
    // lower edge.
    const QRect nameBox(4, 8 + kCurveHeight + 2, kTileWidth - 8, kTileHeight - kCurveHeight - 12);
    painter.drawText(nameBox, Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, nameBox.width()));
}

InputEqualizerPresetsRow::InputEqualizerPresetsRow(Scheduler& scheduler,
                                                   std::shared_ptr<DeviceControlController> controller,
                                                   InputEqualizerCustomStore& customStore, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), customStore_(customStore) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("input_eq_presets");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(76 + 12);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    std::vector<InputEqualizerPresetId> ids;
    for (const InputEqualizerPreset& preset : inputEqualizerPresets()) ids.push_back(preset.id);
    // Custom goes last here, and setInputs appends its curve last too; changing one order without
    // the other would give tiles the wrong curves.
    ids.push_back(InputEqualizerPresetId::custom);
    for (InputEqualizerPresetId id : ids) {
        auto* tile = new PresetTile(scheduler, id);
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            // The look is read at click time, so the tile applies the curve from the latest
            // setInputs rather than one fixed at construction. The curve is passed on by value,
            // since apply refreshes the looks at once.
            if (tile->look().enabled && tile->look().tenths) apply(tile->id(), *tile->look().tenths);
        });
        tiles_.push_back(tile);
        row->addWidget(tile, 0, Qt::AlignTop);
    }
    save_ = new QToolButton;
    save_->setObjectName("input_eq_preset_save_custom");
    save_->setAutoRaise(true);
    save_->setIconSize(QSize(26, 26));
    save_->setFixedSize(44, kTileHeight);
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QToolButton::clicked, this, &InputEqualizerPresetsRow::saveCustom);
    row->addWidget(save_, 0, Qt::AlignTop);
    row->addStretch(1);
    scroll->setWidget(strip);
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(8, 0, 8, 0);
    fill->addWidget(scroll);
}

// Samples the preset at each band's frequency and rounds to whole tenths, so 1.25 dB becomes 13.
// Whole numbers allow the exact comparison with the gains that marks a tile.
std::vector<int> InputEqualizerPresetsRow::tenthsOf(const InputEqualizerPreset& preset, const InputEqualizerLayout& bandLayout) {
    std::vector<int> tenths;
    for (int hz : bandLayout.bandsHz()) tenths.push_back(int(std::lround(preset.dbAt(hz) * 10)));
    return tenths;
}

void InputEqualizerPresetsRow::setInputs(const InputEqualizerLayout& bandLayout, std::vector<int> gains) {
    bandsHz_ = bandLayout.bandsHz();
    gains_ = std::move(gains);
    // The stored custom curve is loaded again just when the number of bands changes, not at each
    // rebuild.
    if (loadedFor_ != gains_.size()) {
        loadedFor_ = gains_.size();
        customCurve_ = customStore_.load(int(gains_.size()));
    }
    std::vector<std::optional<std::vector<int>>> curves;
    for (const InputEqualizerPreset& preset : inputEqualizerPresets()) curves.push_back(tenthsOf(preset, bandLayout));
    curves.push_back(customCurve_);
    const DeviceControlController& c = *controller_;
    // While one preset is being applied applying_ is set, which disables all tiles and prevents a
    // second apply from a click.
    const bool rowEnabled = !c.isClosed() && c.inputEqualizerGains() && !c.inputEqualizerFinding() &&
                            !c.isZeroingInputEqualizer() && !applying_;
    bool markedOne = false;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        PresetTile::Look look;
        look.tenths = curves[i];
        // A tile is marked when its whole curve equals the gains, and the first match wins. If the
        // custom curve equals a preset, the mark goes to the preset, which comes earlier.
        look.marked = !markedOne && curves[i] && *curves[i] == gains_;
        markedOne = markedOne || look.marked;
        // Both marks are optional, and an empty one equals no id, so without a running or
        // unconfirmed apply these are false.
        look.applying = applying_ == tiles_[i]->id();
        look.notConfirmed = notConfirmed_ == tiles_[i]->id();
        look.enabled = rowEnabled && look.tenths.has_value();
        tiles_[i]->setLook(look);
    }
    save_->setToolTip(texts::saveCustom(this));
    save_->setAccessibleName(texts::saveCustom(this));
    if (findThemeData(this)) save_->setIcon(lineIcon(LineIconKind::bookmarkPlus, QuorvalenTheme::of(this).textPrimary, 26));
}

void InputEqualizerPresetsRow::refresh() {
    const InputEqualizerLayout bandLayout(bandsHz_, {}, -120, 120);
    // gains_ is passed by value, so setInputs receives a copy and can move it back into the
    // member.
    setInputs(bandLayout, gains_);
}

void InputEqualizerPresetsRow::apply(InputEqualizerPresetId id, std::vector<int> tenths) {
    // Set and shown before the coroutine starts, so the row is already disabled when the request
    // goes out. An unconfirmed mark from an earlier preset is dropped at the same time.
    applying_ = id;
    notConfirmed_.reset();
    refresh();
    detach(
        [](QPointer<InputEqualizerPresetsRow> self, std::shared_ptr<DeviceControlController> controller,
           InputEqualizerPresetId id, std::vector<int> tenths) -> QCoro::Task<void> {
            auto applying = controller->applyInputEqualizer(std::move(tenths));
            const InputEqualizerApply result = co_await std::move(applying);
            // The row may be destroyed during the wait. QPointer then reads as null, so it has to
            // be checked before any member is touched.
            if (!self) co_return;
            self->applying_.reset();
            // Finding the gains already in place counts as success too; other results leave the
            // warning on this preset.
            const bool confirmed = result == InputEqualizerApply::applied || result == InputEqualizerApply::alreadyThere;
            if (confirmed) self->notConfirmed_.reset();
            else self->notConfirmed_ = id;
            HapticFeedback::impact(confirmed ? HapticImpact::light : HapticImpact::heavy);
            // Comes after applying_ is cleared, otherwise the tiles would stay disabled until the
            // next rebuild.
            self->refresh();
        }(QPointer<InputEqualizerPresetsRow>(this), controller_, id, std::move(tenths)),
        "input_eq");
}

void InputEqualizerPresetsRow::saveCustom() {
    const std::vector<int> copy = gains_;
    customStore_.save(copy);
    customCurve_ = copy;
    // Recording the size along with the curve stops refresh from loading the custom curve from the
    // store again.
    loadedFor_ = copy.size();
    refresh();
}

}  // namespace quorvalen
