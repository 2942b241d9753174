/*
 * Builds the head block for a processor: model and name at the left, a saved-settings button and
 * the volume tile at the right, and below them a plain input line or a live input row. setInputs
 * stores the data and replaces the input row when the device changes; refresh then copies state,
 * texts and colours into the child widgets and ends in arrange, which places them by hand. Signals
 * from the device and the panel lock, and palette or language changes, lead back to refresh. Taps
 * read their callbacks from inputs_ at the moment of the click.
 */
#include "screens/system_view/processor/whole_system_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/state/master_panel_lock.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/system_view_format.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
// A rounded frame with a control-outline border that runs its action on a click.
class FramedTap : public QWidget {
public:
    explicit FramedTap(QWidget* parent = nullptr) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onTap;

protected:
    // Paints nothing while no theme is found. The inset of 0.75 is half the 1.5 pen width, so the
    // stroke stays inside the widget instead of being cut at its edges.
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QuorvalenTheme::of(this).frameOutline, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

QString languageTag(const QWidget* w) {
    const AppLocalizations* table = AppLocalizations::of(w);
    return table ? table->localeName() : currentLocaleTag();
}
}  // namespace

WholeSystemSettings::WholeSystemSettings(Scheduler& scheduler, ProcessorInputRow::Parts inputRowParts, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputRowParts_(std::move(inputRowParts)) {
    setObjectName("processor_setup_whole_system");
    model_ = new QLabel(this);
    model_->setObjectName("processor_setup_model");
    model_->setTextFormat(Qt::RichText);
    auto* saved = new FramedTap(this);
    saved->setObjectName("processor_setup_saved");
    saved->setToolTip(setup_texts::savedSettings(this));
    auto* savedIcon = new LineIcon(LineIconKind::save, 26, saved);
    savedIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    savedIcon->move(8, 4);
    saved->setFixedSize(26 + 16, 26 + 8);
    saved->onTap = [this] {
        if (inputs_.onSaved) inputs_.onSaved();
    };
    saved_ = saved;
    auto* volume = new FramedTap(this);
    volume->setObjectName("processor_setup_volume");
    volume->onTap = [this] {
        // The lock is tested at the click itself, since the cursor set in refresh is a hint and
        // blocks nothing.
        if (!volumeLocked() && inputs_.onVolume) inputs_.onVolume();
    };
    volume_ = volume;
    auto* row = new QHBoxLayout(volume);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    lock_ = new LineIcon(LineIconKind::lock, 20);
    masterSign_ = new LineIcon(LineIconKind::speaker, 20);
    volumeText_ = new QLabel;
    volumeText_->setObjectName("processor_setup_main_volume");
    // These three are made without a parent; addWidget hands them to the tile, which then owns
    // them.
    for (QWidget* w : {static_cast<QWidget*>(lock_), static_cast<QWidget*>(masterSign_), static_cast<QWidget*>(volumeText_)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(w);
    }
    inputLine_ = new QLabel(this);
    inputLine_->setObjectName("processor_setup_input_line");
    connect(&MasterPanelLock::instance(), &MasterPanelLock::changed, this, [this] { refresh(); });
    refresh();
}

// Cuts the device connection before the members go, so a change signal sent while inputs_ releases
// the device can't run refresh on a half-destroyed widget.
WholeSystemSettings::~WholeSystemSettings() { QObject::disconnect(watch_); }

// Returns true when the volume tile must refuse taps: while the shared panel lock has open steps,
// or while the device is zeroing the processor. Without a device, the panel lock alone decides.
bool WholeSystemSettings::volumeLocked() const {
    if (MasterPanelLock::instance().openSteps() > 0) return true;
    return inputs_.device && inputs_.device->isZeroingProcessor();
}

void WholeSystemSettings::setInputs(WholeSystemInputs inputs) {
    // Must be compared before the move below overwrites the old device.
    const bool deviceChanged = inputs.device != inputs_.device;
    inputs_ = std::move(inputs);
    if (deviceChanged) {
        QObject::disconnect(watch_);
        // The row is tied to the old device, so it goes even when no new device follows; the null
        // keeps arrange and heightForWidth from touching it.
        delete inputRow_;
        inputRow_ = nullptr;
        if (inputs_.device) {
            watch_ = connect(inputs_.device.get(), &DeviceControlController::changed, this, [this] { refresh(); });
            const QColor green = findThemeData(this) ? QuorvalenTheme::of(this).success : QuorvalenTheme::darkColors().success;
            // inputRowParts_ is passed without a move because a later device's row needs it again.
            inputRow_ = new ProcessorInputRow(scheduler_, green, inputRowParts_, this);
            inputRow_->setObjectName("processor_setup_input_row");
            inputRow_->setController(inputs_.device);
            // A child added after its parent became visible stays hidden until it is shown.
            inputRow_->show();
        }
    }
    // Also runs for a kept row, since sessionOpen can change while the device stays the same.
    if (inputRow_) inputRow_->setHeld(inputs_.sessionOpen);
    refresh();
}

void WholeSystemSettings::refresh() {
    const QuorvalenTheme& theme = findThemeData(this) ? QuorvalenTheme::of(this) : QuorvalenTheme::darkColors();
    const SystemViewFormat format(languageTag(this));
    const auto& snapshot = inputs_.snapshot;
    const QString modelName = snapshot ? snapshot->profile().modelName : QString();
    const QString name = inputs_.name ? inputs_.name->trimmed() : QString();
    // The label is rich text, so both strings are escaped; a "<" in a name would otherwise be read
    // as markup.
    QString text = QStringLiteral("<span style=\"color:%1;font-size:15px;font-weight:800;letter-spacing:0.3px\">%2</span>")
                       .arg(theme.textPrimary.name(), modelName.toHtmlEscaped());
    // The name is added if it differs from the model after trimming: " X4 " on model "X4" shows
    // "X4" once.
    if (!name.isEmpty() && name != modelName)
        text += QStringLiteral("<span style=\"color:%1;font-size:15px;font-weight:600\">  ·  %2</span>")
                    .arg(theme.textSecondary.name(), name.toHtmlEscaped());
    model_->setText(text);
    model_->setToolTip(name.isEmpty() || name == modelName ? modelName : modelName + "  ·  " + name);
    saved_->setVisible(inputs_.device != nullptr);
    saved_->setToolTip(setup_texts::savedSettings(this));
    saved_->findChild<LineIcon*>()->setColor(theme.textPrimary);

    const bool locked = volumeLocked();
    lock_->setVisible(locked);
    lock_->setColor(theme.textSecondary);
    masterSign_->setVisible(!locked);
    const auto& d = inputs_.device;
    // Cleared first, so the plain speaker state doesn't keep the name and tooltip of an earlier
    // warning.
    masterSign_->setObjectName(QString());
    masterSign_->setToolTip(QString());
    // Tested first, so this warning wins if both conditions hold.
    if (d && d->masterNotProvenDown()) {
        masterSign_->setKind(LineIconKind::warning);
        masterSign_->setColor(theme.warning);
        masterSign_->setObjectName("processor_setup_volume_not_down");
        masterSign_->setToolTip(setup_texts::volumeNotDown(this));
    } else if (d && d->isMasterDownFromZeroing()) {
        masterSign_->setKind(LineIconKind::speakerOff);
        masterSign_->setColor(theme.warning);
        masterSign_->setObjectName("processor_setup_volume_at_minimum");
        masterSign_->setToolTip(setup_texts::volumeLowered(this));
    } else {
        masterSign_->setKind(LineIconKind::speaker);
        masterSign_->setColor(theme.textSecondary);
    }
    // The tooltips of the signs need mouse events.
    masterSign_->setAttribute(Qt::WA_TransparentForMouseEvents, masterSign_->toolTip().isEmpty());
    const QColor volumeColour = inputs_.volumeState == SettingState::onItsWay ? theme.info
                                : inputs_.volumeState == SettingState::refused ? theme.warning
                                                                                : theme.textPrimary;
    QFont font = volumeText_->font();
    font.setPixelSize(20);
    font.setWeight(QFont::ExtraBold);
    font.setFamily(AppTypography::tabularFamily());
    volumeText_->setFont(font);
    volumeText_->setStyleSheet(QStringLiteral("color:%1;").arg(volumeColour.name()));
    volumeText_->setText(snapshot ? format.gain(snapshot->masterGainDb()) : QString());
    volume_->setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);

    // With a device the input row takes this place, so the plain line serves a snapshot without a
    // device.
    const bool showInput = !d && snapshot && snapshot->profile().hasInputSource;
    inputLine_->setVisible(showInput);
    if (showInput) {
        inputLine_->setStyleSheet(QStringLiteral("color:%1;").arg(theme.textSecondary.name()));
        inputLine_->setText(snapshot->inputSource() ? inputSourceLabel(*snapshot->inputSource())
                                                    : setup_texts::input(this));
    }
    // Order matters: texts and visibility are final here, so the tile can take its new size,
    // arrange can place the children around it, and the parent layout is then told that the height
    // may have changed.
    volume_->adjustSize();
    arrange();
    updateGeometry();
}

// Must mirror the vertical steps of arrange. A 34 pixel tile and an 18 pixel input line give 34 +
// 8 + 18 = 60. isVisibleTo is used because isVisible stays false until the window itself is shown.
int WholeSystemSettings::heightForWidth(int width) const {
    int h = std::max(volume_->sizeHint().height(), 34);
    if (inputLine_->isVisibleTo(this)) h += 8 + inputLine_->sizeHint().height();
    if (inputRow_) h += 8 + (inputRow_->hasHeightForWidth() ? inputRow_->heightForWidth(width) : inputRow_->sizeHint().height());
    return h;
}

QSize WholeSystemSettings::sizeHint() const { return {320, heightForWidth(320)}; }

void WholeSystemSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) refresh();
}

void WholeSystemSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Fills the top row from right to left, so the model label gets the rest. At width 400 with a tile
// 100 wide, the tile sits at 300 and the 42 wide saved button at 300 - 8 - 42 = 250, which leaves
// 242 for the model.
void WholeSystemSettings::arrange() {
    const int w = width();
    const QSize vol = volume_->sizeHint();
    const int rowH = std::max(vol.height(), 34);
    int right = w;
    volume_->setGeometry(right - vol.width(), (rowH - vol.height()) / 2, vol.width(), vol.height());
    right -= vol.width() + 8;
    if (saved_->isVisibleTo(this)) {
        saved_->move(right - saved_->width(), (rowH - saved_->height()) / 2);
        right -= saved_->width() + 8;
    }
    const int modelW = std::max(0, right);
    model_->setGeometry(0, 0, modelW, rowH);
    int y = rowH;
    if (inputLine_->isVisibleTo(this)) {
        inputLine_->setGeometry(0, y + 8, w, inputLine_->sizeHint().height());
        y += 8 + inputLine_->sizeHint().height();
    }
    if (inputRow_) {
        const int h = inputRow_->hasHeightForWidth() ? inputRow_->heightForWidth(w) : inputRow_->sizeHint().height();
        inputRow_->setGeometry(0, y + 8, w, h);
    }
}

}  // namespace quorvalen
