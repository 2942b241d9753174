/*
 * Builds the settings as a scrolling column of cards and keeps them in step with the values the
 * host passes in. Where the panel holds its own copy of a value, the control's handler writes the
 * copy, calls the host and queues a redraw; new host values reach the copies through follow(). A
 * redraw compares a key of the cards' structure with the one they were built from: when equal it
 * only runs the stored sync functions, otherwise it rebuilds the cards. Device preparation,
 * calibration and routing are coroutines that report through flags in the state object.
 */
#include "screens/landing/settings/landing_settings_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/landing/dialogs/lab_controls.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "screens/landing/dialogs/realtime_tuning_builders.h"
#include "screens/landing/landing_controller.h"
#include "screens/landing/settings/magnitude_axis_range_card.h"
#include "services/audio_device_provider.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/branded_surface_card.h"
#include "widgets/frosted_surface.h"
#include "widgets/flow_layout.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/modal_dialog.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

// Maps a locale to one of the three the language dropdown offers, by its language alone: a region
// is dropped, so en-US gives English, and a language that is neither English nor Spanish falls
// back to Brazilian Portuguese.
AppLocale normalizeSupportedLocale(const AppLocale& locale) {
    const QString language = locale.canonicalLanguage().toLower();
    if (language == QLatin1String("en")) return AppLocale::english();
    if (language == QLatin1String("es")) return AppLocale::spanish();
    return AppLocale::brazilianPortuguese();
}

// ---- LandingSettingsPanelState ----

LandingSettingsPanelState::LandingSettingsPanelState(const LandingSettingsPanelInputs& inputs, QObject* parent)
    : QObject(parent),
      panelAnalysisMode(inputs.analysisMode),
      panelDelayWithEtc(inputs.delayWithEtc),
      panelShowCoherenceOverlay(inputs.showCoherenceOverlay),
      panelShowInstantDelayOverlay(inputs.showInstantDelayOverlay),
      panelTfSmoothingDivisions(inputs.tfSmoothingDivisions),
      panelMagnitudeAxisMin(inputs.magnitudeAxisMin),
      panelMagnitudeAxisMax(inputs.magnitudeAxisMax),
      panelAveragingTauSeconds(inputs.averagingTauSeconds),
      panelDelayMeasurementVolume(inputs.delayMeasurementVolume),
      panelMagnitudeCurveColor(inputs.magnitudeCurveColor),
      panelPhaseCurveColor(inputs.phaseCurveColor) {}

// Takes over only what the host changed between two sets of inputs, so an edit the host has not
// echoed yet survives. With a copy edited to 1.0 s, inputs going from 0.5 to 0.5 leave it at 1.0,
// while inputs going from 0.5 to 2.0 set it to 2.0.
void LandingSettingsPanelState::follow(const LandingSettingsPanelInputs& previous,
                                       const LandingSettingsPanelInputs& next) {
    auto take = [](auto& copy, const auto& before, const auto& after) {
        if (!(before == after)) copy = after;
    };
    take(panelAnalysisMode, previous.analysisMode, next.analysisMode);
    take(panelDelayWithEtc, previous.delayWithEtc, next.delayWithEtc);
    take(panelShowCoherenceOverlay, previous.showCoherenceOverlay, next.showCoherenceOverlay);
    take(panelShowInstantDelayOverlay, previous.showInstantDelayOverlay, next.showInstantDelayOverlay);
    take(panelTfSmoothingDivisions, previous.tfSmoothingDivisions, next.tfSmoothingDivisions);
    take(panelMagnitudeAxisMin, previous.magnitudeAxisMin, next.magnitudeAxisMin);
    take(panelMagnitudeAxisMax, previous.magnitudeAxisMax, next.magnitudeAxisMax);
    take(panelAveragingTauSeconds, previous.averagingTauSeconds, next.averagingTauSeconds);
    take(panelDelayMeasurementVolume, previous.delayMeasurementVolume, next.delayMeasurementVolume);
    // Colours are compared by their 8-bit RGBA value, because QColor's own comparison also tells
    // apart equal colours held in different colour models.
    if (previous.magnitudeCurveColor.rgba() != next.magnitudeCurveColor.rgba())
        panelMagnitudeCurveColor = next.magnitudeCurveColor;
    if (previous.phaseCurveColor.rgba() != next.phaseCurveColor.rgba()) panelPhaseCurveColor = next.phaseCurveColor;
}

// The change is complete before the signal goes out, and the panel answers the signal with a
// queued redraw. A flag that structureKey() reads has to be changed through here, or the cards
// keep showing the old state until something else asks for a redraw.
void LandingSettingsPanelState::update(const std::function<void()>& change) {
    change();
    emit changed();
}

// The function is taken by value so that it lives in the coroutine frame: the panel's inputs may
// be replaced while the preparation is suspended.
QCoro::Task<void> LandingSettingsPanelState::prepareProvider(std::function<QCoro::Task<void>()> prepare) {
    // The panel may be closed during the wait, and the state goes with it as its child. After the
    // co_await the object is therefore reached only through this pointer, not through this.
    QPointer<LandingSettingsPanelState> self(this);
    try {
        if (prepare) co_await prepare();
    } catch (...) {
        // The host reports its own failure; the panel only leaves its loading state.
    }
    // Reached after success, after a failure and when there was nothing to prepare, so the loading
    // card cannot outlast the preparation.
    if (self) self->update([&] { self->isPreparingProvider = false; });
}

// Runs loading, replacing or removing a calibration, one at a time. A second request during a
// running one is dropped, not queued. Between the check and the raised flag nothing suspends, so
// two quick clicks cannot both get through.
QCoro::Task<void> LandingSettingsPanelState::runCalibrationAction(std::function<QCoro::Task<void>()> action) {
    if (isCalibrationBusy) co_return;
    QPointer<LandingSettingsPanelState> self(this);
    update([this] { isCalibrationBusy = true; });
    std::exception_ptr failure;
    try {
        if (action) co_await action();
    } catch (...) {
        // The failure is kept and thrown again only after the busy flag is cleared; rethrowing
        // from here would leave the calibration buttons disabled for good. Whoever started the
        // task still receives the error.
        failure = std::current_exception();
    }
    if (self) self->update([&] { self->isCalibrationBusy = false; });
    if (failure) std::rethrow_exception(failure);
}

// Puts the measurement on one side of the input and the reference on the other, so the two never
// ask for the same side: left for the measurement means right for the reference.
QCoro::Task<void> LandingSettingsPanelState::setChannelRouting(ChannelSide measurement,
                                                               QPointer<AudioDeviceProvider> devices,
                                                               QString inputId) {
    // Nothing in this coroutine suspends, so the flag is up only for the length of the call. It
    // turns away a second routing request that arrives from inside one of the provider calls.
    if (isRoutingBusy) co_return;
    QPointer<LandingSettingsPanelState> self(this);
    update([this] { isRoutingBusy = true; });
    try {
        // The reference follows only when the measurement routing was accepted. The pointer is
        // tested again after the first call because that call may run other code, in which the
        // provider could go away.
        if (devices && devices->setMeasurementRouting(ChannelRouting::inputDevice(inputId, measurement)) && devices)
            devices->setReferenceRouting(ChannelRouting::inputDevice(inputId, otherSide(measurement)));
    } catch (...) {
        // The routings stay as far as the change got.
    }
    if (self) self->update([&] { self->isRoutingBusy = false; });
}

// ---- information dialog ----

namespace {

// A message with a single OK button. The dialog may be created without a parent, in which case it
// has no theme yet; colours are then applied by the ParentChange event once it is placed in a
// window.
class InfoDialog : public ModalDialog {
public:
    InfoDialog(const QString& title, const QString& message, QWidget* parent = nullptr)
        : ModalDialog(parent),
          title_(new QLabel(title.isEmpty() ? LandingTexts::infoDialogTitle() : title, this)),
          message_(new QLabel(message, this)),
          ok_(new QPushButton(LandingTexts::okButton(), this)) {
        setObjectName("settings_info_dialog");
        title_->setObjectName("settings_info_dialog_title");
        message_->setObjectName("settings_info_dialog_message");
        // Shown as plain text, so characters such as < or & in a message appear as typed and are
        // not read as markup.
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        ok_->setObjectName("settings_info_dialog_ok");
        setFixedWidth(400);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 16);
        column->setSpacing(12);
        column->addWidget(title_);
        column->addWidget(message_);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(ok_);
        column->addLayout(row);
        connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
        restyle();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
        ModalDialog::changeEvent(event);
    }

private:
    void restyle() {
        // Without a theme in reach there are no colours to take; the next parent or palette change
        // tries again.
        if (!findThemeData(this)) return;
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
        applyTextStyle(message_, AppTypography::bodySmall(colors.textSecondary));
        styleTextOnlyButton(ok_, colors.accent);
    }

    QLabel* title_;
    QLabel* message_;
    QPushButton* ok_;
};

QLabel* sectionLabel(const QString& text, QWidget* parent, const char* key = nullptr) {
    auto* label = new QLabel(text, parent);
    if (key) label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

// The current sides as one string, a part of structureKey(). The channel dropdowns have no sync
// function, so a routing changed elsewhere becomes visible only because this text changes and
// forces a rebuild.
QString sideKey(const AudioDeviceProvider* devices) {
    if (!devices) return QStringLiteral("-");
    const LandingController::Sides sides = LandingController::sidesOf(*devices);
    return channelSideName(sides.measurement) + QLatin1Char('/') + channelSideName(sides.reference);
}

}  // namespace

void showInfoDialog(QWidget* context, const QString& message, const QString& title) {
    // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
    // copied into the coroutine frame, whereas captures would be gone with the temporary lambda
    // while the dialog is still open.
    detach([](QPointer<QWidget> context, QString message, QString title) -> QCoro::Task<void> {
        if (!context) co_return;
        co_await ModalDialog::open(context, new InfoDialog(title, message), QStringLiteral("settings_info"));
    }(context, message, title),
           "landing_settings_info");
}

namespace {

// The information icon takes the theme's secondary text colour once it is placed.
class InfoButton : public QToolButton {
public:
    // The look is applied here as well as in changeEvent(), since events sent while the base class
    // is being constructed do not reach this class's override.
    explicit InfoButton(QWidget* parent) : QToolButton(parent) { applyLook(); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
        QToolButton::changeEvent(event);
    }

private:
    void applyLook() {
        const AppThemeData* theme = findThemeData(this);
        // The icon is drawn again only when the colour differs from the one last used. The
        // remembered colour starts out invalid, so the first call that finds a theme sets the
        // icon.
        if (!theme || theme->colors.textSecondary == shown_) return;
        shown_ = theme->colors.textSecondary;
        setIcon(lineIcon(LineIconKind::info, shown_, 18));
    }
    QColor shown_;
};

}  // namespace

// The button is a child of the given widget and carries the texts itself. An empty title gives the
// dialog its default title, and an empty key leaves the button without an object name.
QToolButton* buildInfoButton(QWidget* context, const QString& message, const QString& title, const QString& key) {
    auto* button = new InfoButton(context);
    if (!key.isEmpty()) button->setObjectName(key);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(26, 26);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button is its own connection context, so the captured pointer cannot be used after the
    // button is deleted by a rebuild.
    QObject::connect(button, &QToolButton::clicked, button,
                     [button, message, title] { showInfoDialog(button, message, title); });
    return button;
}

// ---- LandingSettingsPanel ----

LandingSettingsPanel::LandingSettingsPanel(Scheduler& scheduler, LandingSettingsPanelInputs inputs, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      inputs_(std::move(inputs)),
      state_(new LandingSettingsPanelState(inputs_, this)),
      layout_(new QVBoxLayout(this)),
      fade_(new FrameAnimation(scheduler, kSectionFade, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("settings_panel_scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparent(scroll_);
    layout_->addWidget(scroll_);
    // Rest position of the fade: finished, with no cover. startSectionFade() moves it back to 0
    // when a section changes.
    fade_->setValue(1.0);
    connect(fade_, &FrameAnimation::ticked, this, [this] {
        if (!fadeCover_) return;
        // The cover's opacity is what the eased progress leaves over: halfway through, the cubic
        // ease-out gives 1 - 0.5³ = 0.875, so the old section is already down to 0.125.
        const double t = easeOutCubic(fade_->value());
        if (t >= 1.0) {
            // The cover is removed as soon as the fade is complete, and the cleared pointer makes
            // later ticks return at once.
            delete fadeCover_;
            fadeCover_ = nullptr;
            return;
        }
        fadeCover_->setProperty("opacity", 1.0 - t);
        fadeCover_->update();
    });
    // Changes of the state and of the device catalogue are joined to the queued redraw, so several
    // signals in a row cost one pass.
    connect(state_, &LandingSettingsPanelState::changed, this, &LandingSettingsPanel::scheduleRedraw);
    if (inputs_.devices)
        connect(inputs_.devices, &AudioDeviceProvider::changed, this, &LandingSettingsPanel::scheduleRedraw);
    // Drawn directly the first time, so the panel has content before the event loop runs; the
    // queued call below starts the preparation afterwards.
    redraw();
    // After the first frame: ready the device catalogue once.
    QMetaObject::invokeMethod(
        this, [this] { detach(state_->prepareProvider(inputs_.prepareDevices), "landing_settings_panel"); },
        Qt::QueuedConnection);
}

LandingSettingsPanel::~LandingSettingsPanel() = default;

// The order is the order of the segments on the format card, whose first and last entries get the
// rounded corners. The value 0 is not a rate: it stands for taking the format from Windows.
const QList<int>& LandingSettingsPanel::interfaceRates() {
    static const QList<int> rates{48000, 44100, 0};
    return rates;
}

QString LandingSettingsPanel::interfaceRateLabel(int rateHz) {
    if (rateHz == 0) return LandingTexts::settingsInterfaceFormatWindows();
    // Whole kilohertz are written without decimals, others with one: 48000 gives "48 kHz", 44100
    // gives "44,1 kHz". QString::number writes a point whatever the locale, hence the replacement
    // by a comma, which applies to every language.
    const QString number = rateHz % 1000 == 0 ? QString::number(rateHz / 1000)
                                              : QString::number(rateHz / 1000.0, 'f', 1).replace('.', ',');
    return number + QStringLiteral(" kHz");
}

// Finds the input the panel shows as selected. A stored id counts only while its device is in the
// list; after the device is unplugged, the first input is shown instead. The provider's own
// selection is not altered, and an empty list gives no id.
std::optional<QString> LandingSettingsPanel::resolveSelectedInputId(const AudioDeviceProvider& devices) {
    const QList<AudioDevice>& inputs = devices.inputDevices();
    if (inputs.isEmpty()) return std::nullopt;
    if (const auto& selected = devices.selectedInputDeviceId())
        for (const AudioDevice& device : inputs)
            if (device.id == *selected) return device.id;
    return inputs.first().id;
}

// Entry point for new host values. The old inputs are kept until the end of the call, because
// follow(), the provider connection and the section test all need to know what changed.
void LandingSettingsPanel::setInputs(LandingSettingsPanelInputs inputs) {
    const LandingSettingsPanelInputs previous = std::move(inputs_);
    inputs_ = std::move(inputs);
    state_->follow(previous, inputs_);
    if (previous.devices != inputs_.devices) {
        // Removes this panel's connections to the former provider. Otherwise its signals would go
        // on asking for redraws about devices that are no longer shown.
        if (previous.devices) disconnect(previous.devices, nullptr, this, nullptr);
        if (inputs_.devices)
            connect(inputs_.devices, &AudioDeviceProvider::changed, this, &LandingSettingsPanel::scheduleRedraw);
    }
    if (previous.section != inputs_.section && !state_->isPreparingProvider) {
        // The fade has to come first: it takes a picture of the old cards, which rebuild() then
        // throws away. During preparation this branch is skipped, as the cards are hidden behind
        // the loading card, and redraw() handles the change.
        startSectionFade();
        rebuild();
        return;
    }
    redraw();
}

// Card texts and colours are fixed when the cards are built, so a new language or palette needs a
// redraw. structureKey() holds the locale and a theme colour, which turns that redraw into a
// rebuild.
void LandingSettingsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) scheduleRedraw();
    QWidget::changeEvent(event);
}

// Joins requests made before the event loop runs again into one redraw. Control handlers use this
// and not redraw() directly, because a rebuild would take away the very control whose signal is
// still being delivered.
void LandingSettingsPanel::scheduleRedraw() {
    if (redrawPending_) return;
    redrawPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redraw and not after it, so that a request made while redrawing
            // queues another pass and is not lost.
            redrawPending_ = false;
            redraw();
        },
        Qt::QueuedConnection);
}

// What the built cards depend on beyond the values they update in place; a change rebuilds them.
QString LandingSettingsPanel::structureKey() const {
    QStringList parts;
    parts << (inputs_.section ? QString::number(int(*inputs_.section)) : QStringLiteral("all"));
    // Cards take their colours when built: every palette step of a theme change rebuilds them.
    parts << currentLocaleTag() << QString::number(themeDataOf(this).colors.textPrimary.rgba());
    // The colour pickers have no sync function; having the two colours in the key is what
    // refreshes them after a pick.
    parts << QString::number(state_->panelMagnitudeCurveColor.rgba()) << QString::number(state_->panelPhaseCurveColor.rgba());
    // These flags decide which icons are shown and which controls are enabled, both set at build
    // time. Changing one through update() therefore leads to a rebuild.
    parts << QString::number(state_->isChannelRoutingLocked) << QString::number(state_->isRoutingBusy)
          << QString::number(state_->isCalibrationBusy);
    // The marker keeps "no calibration file" apart from a file whose name is empty, since the card
    // shows different buttons for the two.
    parts << inputs_.microphoneCalibrationFileName.value_or(QStringLiteral("\x01"))
          << QString::number(inputs_.microphoneCalibrationPointCount) << QString::number(inputs_.interfaceSampleRate);
    if (const AudioDeviceProvider* devices = inputs_.devices) {
        // Ids and names both count: a renamed device has to be shown anew even though its id stays
        // the same.
        for (const AudioDevice& device : devices->inputDevices()) parts << device.id << device.name;
        parts << resolveSelectedInputId(*devices).value_or(QString()) << sideKey(devices);
    }
    // The separator keeps neighbouring parts from running together: without it, the parts "a" and
    // "bc" would give the same key as "ab" and "c", and a needed rebuild would be skipped.
    return parts.join(QChar(0x1F));
}

// Brings the panel up to date with the least work. Checked in this order: the loading card during
// preparation, sync functions alone during a drag, sync functions alone when the structure is
// unchanged, and otherwise a full rebuild.
void LandingSettingsPanel::redraw() {
    if (state_->isPreparingProvider) {
        // Built once and kept, since redraws may come repeatedly while the devices are being
        // prepared. The stretch added at the end holds the card at the top while the scroll area
        // is hidden.
        if (!loading_) {
            auto* ring = new ProgressRing(scheduler_, 28);
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 24, 0, 24);
            row->addWidget(ring, 0, Qt::AlignCenter);
            loading_ = new BrandedSurfaceCard(holder, std::nullopt, {}, this);
            loading_->setObjectName("settings_loading_card");
            layout_->insertWidget(0, loading_, 0, Qt::AlignTop);
            layout_->addStretch(1);
        }
        scroll_->hide();
        return;
    }
    if (loading_) {
        discardFromWindow(loading_);
        loading_ = nullptr;
        // Takes out the stretch that was added together with the loading card. It is still the
        // last item, and takeAt() hands its ownership to the caller, hence the delete. Left in
        // place, it would compete with the scroll area for height.
        delete layout_->takeAt(layout_->count() - 1);
        scroll_->show();
    }
    // A rebuild now would pull the slider out from under the pointer. Only the values are
    // refreshed; builtKey_ keeps its old text, so a structural change that came in meanwhile is
    // still noticed by the first redraw after the drag.
    for (const auto& isDragging : dragging_)
        if (isDragging()) {
            for (const auto& sync : syncs_) sync();
            return;
        }
    // With the same structure the existing controls stay, and with them focus and scroll position;
    // they only take over the current values. content_ is null before the first build, which
    // forces one.
    if (content_ && builtKey_ == structureKey()) {
        for (const auto& sync : syncs_) sync();
        return;
    }
    rebuild();
}

void LandingSettingsPanel::rebuild() {
    // These functions belong to the cards about to be discarded. Kept, they would pile up with
    // every rebuild, as the section builders append new ones each time.
    syncs_.clear();
    dragging_.clear();
    // takeWidget() gives up the scroll area's ownership of the old cards, so they have to be
    // disposed of here.
    discardFromWindow(scroll_->takeWidget());
    // In the window first, so the cards are themed as they are placed.
    content_ = new QWidget;
    content_->setObjectName("settings_panel_content");
    scroll_->setWidget(content_);
    buildCards(content_);
    // Recorded once the cards stand, so the next redraw compares against what they were really
    // built from.
    builtKey_ = structureKey();
}

// Lays a picture of the old section over the viewport and fades it out. Has to run before
// rebuild(), while the old cards are still there. Without cards, or with the scroll area not
// visible, there is nothing to picture and the change is immediate.
void LandingSettingsPanel::startSectionFade() {
    if (!content_ || !scroll_->isVisible()) return;
    const QPixmap picture = scroll_->viewport()->grab();
    // When sections change faster than the fade, the earlier cover goes first, so covers do not
    // stack up. It is not part of the new picture either: it is a child of the scroll area, while
    // the picture shows the viewport only.
    delete fadeCover_;
    // The old section, painted over the new one while it fades out.
    class Cover : public QWidget {
    public:
        Cover(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
            // Clicks pass through to the new cards below, which can be used while the fade is
            // still running.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setProperty("opacity", 1.0);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            // The opacity travels as a dynamic property because this class is local to the
            // function: the tick handler in the constructor cannot name it and sees a plain
            // widget.
            painter.setOpacity(property("opacity").toDouble());
            painter.drawPixmap(0, 0, picture_);
        }

    private:
        QPixmap picture_;
    };
    fadeCover_ = new Cover(picture, scroll_);
    fadeCover_->setObjectName("settings_panel_fade_cover");
    // The viewport's geometry is given in the scroll area's coordinates, and the cover is a child
    // of the scroll area, so the picture lands exactly where it was taken.
    fadeCover_->setGeometry(scroll_->viewport()->geometry());
    fadeCover_->show();
    fadeCover_->raise();
    // Started only after the cover is in place, since the tick handler ignores ticks that find no
    // cover.
    fade_->setValue(0.0);
    playFromStart(*fade_);
}

void LandingSettingsPanel::buildCards(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The order of the cards from top to bottom when no single section is chosen. With a section
    // set, only its card is built, and the stretch at the end keeps it at the top.
    static const QList<LandingSettingsPanelSection> order{
        LandingSettingsPanelSection::inputs,    LandingSettingsPanelSection::channels,
        LandingSettingsPanelSection::analysis,  LandingSettingsPanelSection::visualization,
        LandingSettingsPanelSection::stability, LandingSettingsPanelSection::language};
    for (LandingSettingsPanelSection section : order)
        if (!inputs_.section || *inputs_.section == section) column->addWidget(buildSectionCard(section));
    column->addStretch(1);
}

// Wraps one section's controls in a titled card. The switch has no default and look is filled only
// there, so a new section needs its own case here as well as an entry in the order list of
// buildCards().
QWidget* LandingSettingsPanel::buildSectionCard(LandingSettingsPanelSection section) {
    struct Look {
        QString title;
        LineIconKind icon;
        const char* key;
        const char* secondKey;
    };
    Look look;
    QWidget* controls = nullptr;
    switch (section) {
        case LandingSettingsPanelSection::inputs:
            look = {LandingTexts::measurementInputsTitle(), LineIconKind::input, "settings_section_inputs_card",
                    "settings_inputs_card"};
            controls = buildInputsSection();
            break;
        case LandingSettingsPanelSection::channels:
            look = {LandingTexts::channelsSettingsTitle(), LineIconKind::route, "settings_section_channels_card",
                    nullptr};
            controls = buildChannelsSection();
            break;
        case LandingSettingsPanelSection::analysis:
            look = {LandingTexts::analysisSettingsTitle(), LineIconKind::analytics, "settings_section_analysis_card",
                    "settings_analysis_card"};
            controls = buildAnalysisSection();
            break;
        case LandingSettingsPanelSection::visualization:
            look = {LandingTexts::visualizationSettingsTitle(), LineIconKind::insights,
                    "settings_section_visualization_card", nullptr};
            controls = buildVisualizationSection();
            break;
        case LandingSettingsPanelSection::stability:
            look = {LandingTexts::stabilitySettingsTitle(), LineIconKind::tune, "settings_section_stability_card",
                    nullptr};
            controls = buildStabilitySection();
            break;
        case LandingSettingsPanelSection::language:
            look = {LandingTexts::settingsSectionLanguage(), LineIconKind::language, "settings_section_language_card",
                    nullptr};
            controls = buildLanguageSection();
            break;
    }
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new LineIcon(look.icon, 18, body);
    icon->setColor(colors.accent);
    auto* title = new QLabel(look.title, body);
    styleLabel(title, colors.textPrimary, 15, 600);
    header->addWidget(icon);
    header->addWidget(title, 1);
    column->addLayout(header);
    column->addWidget(controls);
    auto* card = new BrandedSurfaceCard(body, QMargins(16, 14, 16, 16), look.title);
    card->setObjectName(look.key);
    // A widget has a single object name. Sections known by two names therefore get a plain outer
    // widget that carries the second one.
    if (!look.secondKey) return card;
    auto* outer = new QWidget;
    outer->setObjectName(look.secondKey);
    auto* wrap = new QVBoxLayout(outer);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(card);
    return outer;
}

// The panel keeps no copy of the language: the dropdown shows the locale from the inputs, and a
// choice is only reported. It lasts once the host passes the new locale back.
QWidget* LandingSettingsPanel::buildLanguageSection() {
    auto* box = new LabDropdown(QStringLiteral("settings_language_dropdown"), LandingTexts::languageLabel());
    const QList<QPair<QString, AppLocale>> options{
        {LandingTexts::languageOptionPortugueseBrazil(), AppLocale::brazilianPortuguese()},
        {LandingTexts::languageOptionEnglish(), AppLocale::english()},
        {LandingTexts::languageOptionSpanish(), AppLocale::spanish()}};
    DropdownItems items;
    // Each item carries its locale as a tag. The same text is used to select the current entry and
    // is parsed again when the user picks one.
    for (const auto& [label, locale] : options) items.append({label, locale.toString()});
    buildDropdownItems(box->combo(), items);
    QPointer<LabDropdown> guard(box);
    syncs_.append([this, guard] {
        // Normalised first, because the items hold just the three supported locales: a tag with
        // another region or language would match none of them.
        if (guard) guard->select(normalizeSupportedLocale(inputs_.locale).toString());
    });
    syncs_.back()();
    // activated is sent for a choice by the user, not for a selection made in code, so the sync
    // function does not report the host's own locale back to it.
    connect(box->combo(), &QComboBox::activated, box, [this, box](int index) {
        const AppLocale chosen = AppLocale::fromTag(box->combo()->itemData(index).toString());
        if (inputs_.onLocaleChanged) inputs_.onLocaleChanged(chosen);
    });
    return box;
}

// Smoothing, averaging and the delay measurement volume. The controls are filled from the panel
// copies, and one sync function serves all of them.
QWidget* LandingSettingsPanel::buildStabilitySection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* smoothing = buildSmoothingControl(section, state_->panelTfSmoothingDivisions, [this](int divisions) {
        // The copy is written before the host is called. If the host answers at once with new
        // inputs, the redraw this causes already reads the new value and does not put the control
        // back.
        state_->panelTfSmoothingDivisions = divisions;
        if (inputs_.onTfSmoothingDivisionsChanged) inputs_.onTfSmoothingDivisionsChanged(divisions);
        scheduleRedraw();
    });
    auto* averaging = buildAveragingControls(section, state_->panelAveragingTauSeconds, [this](double seconds) {
        state_->panelAveragingTauSeconds = seconds;
        if (inputs_.onAveragingTauSecondsChanged) inputs_.onAveragingTauSecondsChanged(seconds);
        scheduleRedraw();
    });
    column->addWidget(smoothing);
    column->addWidget(averaging);

    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto* volumeBox = new QFrame(section);
    volumeBox->setObjectName("settings_delay_measurement_volume_box");
    volumeBox->setStyleSheet(outlinedBoxStyle("QFrame#settings_delay_measurement_volume_box", colors.border, 8));
    auto* volumeColumn = new QVBoxLayout(volumeBox);
    volumeColumn->setContentsMargins(12, 10, 12, 10);
    volumeColumn->setSpacing(6);
    auto* volumeText = new QLabel(volumeBox);
    volumeText->setObjectName("settings_delay_measurement_volume_text");
    styleLabel(volumeText, colors.textPrimary, 13, 500);
    auto* slider = new LabUnitSlider(QStringLiteral("settings_delay_measurement_volume_slider"),
                                     state_->panelDelayMeasurementVolume, volumeBox);
    volumeColumn->addWidget(volumeText);
    volumeColumn->addWidget(slider);
    column->addWidget(volumeBox);

    // The builders return a general widget. Should one not be a LabDropdown, the cast gives null
    // and the sync function passes over it.
    auto* smoothingBox = qobject_cast<LabDropdown*>(smoothing);
    auto* averagingBox = qobject_cast<LabDropdown*>(averaging);
    QPointer<LabDropdown> smoothingGuard(smoothingBox), averagingGuard(averagingBox);
    QPointer<LabUnitSlider> sliderGuard(slider);
    QPointer<QLabel> textGuard(volumeText);
    syncs_.append([this, smoothingGuard, averagingGuard, sliderGuard, textGuard] {
        if (smoothingGuard) smoothingGuard->select(state_->panelTfSmoothingDivisions);
        if (averagingGuard) averagingGuard->select(state_->panelAveragingTauSeconds);
        const double level = state_->panelDelayMeasurementVolume;
        // A level that is not finite is shown as 0, others are limited to 0..1; the text rounds to
        // whole percent, so 0.375 reads 38. Only the display is limited, the panel copy keeps its
        // value.
        const double shown = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
        // While the slider is held, its position belongs to the user; setting it here would fight
        // the pointer. The text next to it is still updated.
        if (sliderGuard && !sliderGuard->isSliderDown()) sliderGuard->setUnitValue(shown);
        if (textGuard) textGuard->setText(LandingTexts::delayMeasurementVolume(int(std::lround(shown * 100))));
    });
    // Fills in the text, which is created empty. It runs before valueChanged is connected, so this
    // first setting is not reported to the host as a change by the user.
    syncs_.back()();
    // Makes redraw() hold back rebuilds while this slider is held. A slider that no longer exists
    // counts as not dragged.
    dragging_.append([sliderGuard] { return sliderGuard && sliderGuard->isSliderDown(); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        const double level = slider->unitValue();
        state_->panelDelayMeasurementVolume = level;
        if (inputs_.onDelayMeasurementVolumeChanged) inputs_.onDelayMeasurementVolumeChanged(level);
        scheduleRedraw();
    });
    return section;
}

QWidget* LandingSettingsPanel::buildVisualizationSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    MagnitudeAxisRangeCard::Inputs range;
    range.minDb = state_->panelMagnitudeAxisMin;
    range.maxDb = state_->panelMagnitudeAxisMax;
    range.lowerLimitDb = inputs_.axisLowerLimitDb;
    range.upperLimitDb = inputs_.axisUpperLimitDb;
    range.minSpanDb = inputs_.axisMinSpanDb;
    range.keyPrefix = QStringLiteral("settings_axis_range");
    // Shared by the three range handlers below, so the lower and upper ends are always stored
    // together.
    auto setCopies = [this](double min, double max) {
        state_->panelMagnitudeAxisMin = min;
        state_->panelMagnitudeAxisMax = max;
    };
    range.onRangeChanged = [this, setCopies](double min, double max) {
        setCopies(min, max);
        if (inputs_.onMagnitudeAxisRangeChanged) inputs_.onMagnitudeAxisRangeChanged(min, max);
        scheduleRedraw();
    };
    // The end of a change has a host callback of its own, apart from the steps on the way. The
    // values are stored here too, as the final range need not equal the last step reported.
    range.onRangeChangeEnd = [this, setCopies](double min, double max) {
        setCopies(min, max);
        if (inputs_.onMagnitudeAxisRangeChangeEnd) inputs_.onMagnitudeAxisRangeChangeEnd(min, max);
        scheduleRedraw();
    };
    // The panel works out the new range itself, from its current copies and the chosen span, and
    // shows it without waiting. The host receives only the span, not the resulting range.
    range.onPresetSelected = [this, setCopies](double span) {
        const MagnitudeAxisRange next = magnitudeAxisRangeFromPreset(
            {state_->panelMagnitudeAxisMin, state_->panelMagnitudeAxisMax}, span);
        setCopies(next.min, next.max);
        if (inputs_.onMagnitudeAxisPresetSelected) inputs_.onMagnitudeAxisPresetSelected(span);
        scheduleRedraw();
    };
    // Auto and reset leave the copies alone, since the panel does not know the resulting range. It
    // arrives with the host's next inputs through follow(), and the sync function then moves the
    // card.
    range.onAutoPressed = [this] {
        if (inputs_.onMagnitudeAxisAutoPressed) inputs_.onMagnitudeAxisAutoPressed();
    };
    range.onResetPressed = [this] {
        if (inputs_.onMagnitudeAxisResetPressed) inputs_.onMagnitudeAxisResetPressed();
    };
    auto* card = new MagnitudeAxisRangeCard(scheduler_, std::move(range), section);
    column->addWidget(card);

    auto* instant = new LabSwitchTile(QStringLiteral("settings_instant_delay_overlay_switch"),
                                      LandingTexts::showInstantDelayOverlayLabel(),
                                      state_->panelShowInstantDelayOverlay, section);
    // toggled is sent for changes made in code as well as for clicks, which is why the sync
    // function below has to silence the tile before it sets it.
    connect(instant, &QAbstractButton::toggled, this, [this](bool on) {
        state_->panelShowInstantDelayOverlay = on;
        if (inputs_.onShowInstantDelayOverlayChanged) inputs_.onShowInstantDelayOverlayChanged(on);
        scheduleRedraw();
    });
    auto* coherence = new LabSwitchTile(QStringLiteral("settings_coherence_overlay_switch"),
                                        LandingTexts::showCoherenceOverlayLabel(), state_->panelShowCoherenceOverlay,
                                        section);
    connect(coherence, &QAbstractButton::toggled, this, [this](bool on) {
        state_->panelShowCoherenceOverlay = on;
        if (inputs_.onShowCoherenceOverlayChanged) inputs_.onShowCoherenceOverlayChanged(on);
        scheduleRedraw();
    });
    column->addWidget(instant);
    column->addWidget(coherence);
    // The colour is passed once, at build time. After a pick, the changed copy alters
    // structureKey(), and the queued redraw builds a new picker with the new colour.
    column->addWidget(buildCurveColorPicker(QStringLiteral("settings_magnitude_curve_color_button"), section,
                                            LandingTexts::magnitudeCurveColorLabel(),
                                            [this](QColor color) {
                                                state_->panelMagnitudeCurveColor = color;
                                                if (inputs_.onMagnitudeCurveColorChanged)
                                                    inputs_.onMagnitudeCurveColorChanged(color);
                                                scheduleRedraw();
                                            },
                                            state_->panelMagnitudeCurveColor));
    column->addWidget(buildCurveColorPicker(QStringLiteral("settings_phase_curve_color_button"), section,
                                            LandingTexts::phaseCurveColorLabel(),
                                            [this](QColor color) {
                                                state_->panelPhaseCurveColor = color;
                                                if (inputs_.onPhaseCurveColorChanged)
                                                    inputs_.onPhaseCurveColorChanged(color);
                                                scheduleRedraw();
                                            },
                                            state_->panelPhaseCurveColor));

    QPointer<MagnitudeAxisRangeCard> cardGuard(card);
    QPointer<LabSwitchTile> instantGuard(instant), coherenceGuard(coherence);
    // Not run right away, unlike in the stability section: the controls above were created with
    // these same values.
    syncs_.append([this, cardGuard, instantGuard, coherenceGuard] {
        if (cardGuard) cardGuard->setRange(state_->panelMagnitudeAxisMin, state_->panelMagnitudeAxisMax);
        for (auto [tile, on] : {std::pair{instantGuard, state_->panelShowInstantDelayOverlay},
                                std::pair{coherenceGuard, state_->panelShowCoherenceOverlay}}) {
            if (!tile || tile->isChecked() == on) continue;
            // Without the blocker, setChecked() would send toggled, and a value that came from the
            // host would be reported back to it as a choice by the user.
            const QSignalBlocker quiet(tile.data());
            tile->setChecked(on);
        }
    });
    // The range card is rebuilt with the section, so a drag on its slider also has to hold
    // rebuilds back. The redraw queued by onRangeChangeEnd catches up on what was postponed.
    dragging_.append([cardGuard] { return cardGuard && cardGuard->slider()->isDragging(); });
    return section;
}

// The analysis mode and the delay option with its information button. Both write the panel copy
// first and then tell the host, and one sync function sets them when the host changes a value.
QWidget* LandingSettingsPanel::buildAnalysisSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* mode = buildAnalysisModeControl(
        section, state_->panelAnalysisMode,
        [this](LandingAnalysisMode value) {
            state_->panelAnalysisMode = value;
            if (inputs_.onAnalysisModeChanged) inputs_.onAnalysisModeChanged(value);
            scheduleRedraw();
        },
        QStringLiteral("settings_analysis_mode_dropdown"));
    column->addWidget(mode);

    auto* row = new QWidget(section);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    auto* etc = new LabSwitchTile(QStringLiteral("settings_delay_with_etc_switch"), LandingTexts::delayWithEtcTitle(),
                                  state_->panelDelayWithEtc, row);
    connect(etc, &QAbstractButton::toggled, this, [this](bool on) {
        state_->panelDelayWithEtc = on;
        if (inputs_.onDelayWithEtcChanged) inputs_.onDelayWithEtcChanged(on);
        scheduleRedraw();
    });
    rowLayout->addWidget(etc, 1);
    rowLayout->addWidget(buildInfoButton(row, LandingTexts::delayWithEtcInfo(), LandingTexts::delayWithEtcTitle(),
                                         QStringLiteral("settings_delay_with_etc_info")));
    column->addWidget(row);

    QPointer<LabDropdown> modeGuard(qobject_cast<LabDropdown*>(mode));
    QPointer<LabSwitchTile> etcGuard(etc);
    syncs_.append([this, modeGuard, etcGuard] {
        // The items are found by the mode's integer value, so the dropdown is selected by that
        // number and not by its position in the list.
        if (modeGuard) modeGuard->select(int(state_->panelAnalysisMode));
        if (etcGuard && etcGuard->isChecked() != state_->panelDelayWithEtc) {
            // Same reason as for the overlay switches: setting the tile in code must not reach the
            // host as a click.
            const QSignalBlocker quiet(etcGuard.data());
            etcGuard->setChecked(state_->panelDelayWithEtc);
        }
    });
    return section;
}

// One channel's frame with title, information button and side dropdown. The side is selected once,
// at build time, with no sync function; later routing changes show up through the sides in
// structureKey().
QWidget* LandingSettingsPanel::buildChannelBox(const QString& key, bool enabled, const QString& info,
                                               const QString& label, std::function<void(ChannelSide)> onSide,
                                               ChannelSide current) {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto* box = new QFrame;
    box->setObjectName(key + "_box");
    // The selector names this one frame. QLabel is a QFrame too, so a rule for QFrame alone would
    // draw the border around the labels inside as well.
    box->setStyleSheet(outlinedBoxStyle("QFrame#" + key + "_box", colors.border, 8));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(label, box);
    styleLabel(title, colors.textPrimary, 14, 600);
    header->addWidget(title, 1);
    header->addWidget(buildInfoButton(box, info));
    column->addLayout(header);
    auto* dropdown = new LabDropdown(key, {}, box);
    dropdown->label()->hide();
    buildDropdownItems(dropdown->combo(), {{LandingTexts::measurementChannelValue(), int(ChannelSide::left)},
                                           {LandingTexts::referenceChannelValue(), int(ChannelSide::right)}});
    dropdown->select(int(current));
    dropdown->setEnabled(enabled);
    connect(dropdown->combo(), &QComboBox::activated, dropdown, [dropdown, onSide = std::move(onSide)](int index) {
        // The item's data is the side itself, so the callback does not depend on the order of the
        // entries.
        if (onSide) onSide(ChannelSide(dropdown->combo()->itemData(index).toInt()));
    });
    column->addWidget(dropdown);
    return box;
}

// The measurement and reference boxes under a lock button. Both dropdowns describe one routing:
// changing either sets both sides.
QWidget* LandingSettingsPanel::buildChannelsSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    const bool locked = state_->isChannelRoutingLocked;
    auto* lock = new QToolButton(section);
    lock->setObjectName("settings_channels_lock_button");
    lock->setCursor(Qt::PointingHandCursor);
    lock->setAutoRaise(true);
    lock->setIconSize(QSize(22, 22));
    lock->setIcon(lineIcon(locked ? LineIconKind::lock : LineIconKind::lockOpen,
                           locked ? colors.textSecondary : colors.accent, 22));
    lock->setToolTip(locked ? LandingTexts::channelRoutingUnlockTooltip() : LandingTexts::channelRoutingLockTooltip());
    lock->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Goes through update() so that a redraw follows. The lock flag is part of structureKey(), and
    // the rebuild gives the button its new icon and enables or disables the dropdowns.
    connect(lock, &QToolButton::clicked, this,
            [this] { state_->update([this] { state_->isChannelRoutingLocked = !state_->isChannelRoutingLocked; }); });
    auto* lockRow = new QHBoxLayout;
    lockRow->addStretch(1);
    lockRow->addWidget(lock);
    column->addLayout(lockRow);

    QPointer<AudioDeviceProvider> devices(inputs_.devices);
    const std::optional<QString> input = devices ? resolveSelectedInputId(*devices) : std::nullopt;
    // The sides can be changed only when unlocked, with no routing under way and with an input to
    // route; without a provider there is no input, and the dropdowns stay disabled.
    const bool enabled = !locked && !state_->isRoutingBusy && input.has_value();
    const LandingController::Sides sides = devices ? LandingController::sidesOf(*devices) : LandingController::Sides{};
    // The input id is the one valid at build time. It does not go stale, because another resolved
    // input changes structureKey() and the section is built again with a new handler.
    auto route = [this, devices, input](ChannelSide measurement) {
        if (!input) return;
        detach(state_->setChannelRouting(measurement, devices, *input), "landing_settings_routing");
    };
    column->addWidget(buildChannelBox(QStringLiteral("settings_measurement_channel_dropdown"), enabled,
                                      LandingTexts::measurementChannelInfo(), LandingTexts::measurementChannelLabel(),
                                      route, sides.measurement));
    // The reference choice is turned into the matching measurement side: picking left here calls
    // route(right), which puts the measurement on the right and the reference on the left.
    column->addWidget(buildChannelBox(QStringLiteral("settings_reference_channel_dropdown"), enabled,
                                      LandingTexts::referenceChannelInfo(), LandingTexts::referenceChannelLabel(),
                                      [route](ChannelSide side) { route(otherSide(side)); }, sides.reference));
    return section;
}

QWidget* LandingSettingsPanel::buildInputsSection() {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    const QList<AudioDevice> devices = inputs_.devices ? inputs_.devices->inputDevices() : QList<AudioDevice>{};
    // Without an input there is no interface to choose or set up, so the message takes the place
    // of the format and calibration cards too. A missing provider gives an empty list and ends
    // here as well.
    if (devices.isEmpty()) {
        auto* none = new QLabel(LandingTexts::noInputInterface());
        none->setObjectName("settings_no_input_interface_label");
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        styleLabel(none, colors.textSecondary, 13);
        return none;
    }
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QPointer<AudioDeviceProvider> provider(inputs_.devices);
    // The provider can be dereferenced here because a null one has already left through the empty
    // list above. The handler runs later and tests it again.
    column->addWidget(buildRealtimeInputInterfaceControl(section, devices, resolveSelectedInputId(*provider),
                                                         [this, provider](QString id) {
                                                             if (provider && inputs_.onInputSelected)
                                                                 inputs_.onInputSelected(*provider, id);
                                                         }));
    column->addWidget(buildInterfaceFormatCard());
    column->addWidget(buildCalibrationCard());
    return section;
}

// The interface's sample rate as a row of joined buttons, of which the exclusive group lets one be
// checked. If the rate from the inputs is none of those offered, none starts out checked.
QWidget* LandingSettingsPanel::buildInterfaceFormatCard() {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto* card = new QFrame;
    card->setObjectName("settings_input_interface_format_card");
    card->setStyleSheet(outlinedBoxStyle("QFrame#settings_input_interface_format_card", colors.border, 10));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = new QLabel(LandingTexts::settingsInterfaceFormatTitle(), card);
    styleLabel(title, colors.textPrimary, 14, 600);
    column->addWidget(title);

    auto* segments = new QWidget(card);
    segments->setObjectName("settings_input_interface_rate");
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    const QList<int>& rates = interfaceRates();
    for (int i = 0; i < rates.size(); ++i) {
        const int rate = rates[i];
        auto* button = new QPushButton(interfaceRateLabel(rate), segments);
        button->setObjectName("settings_input_interface_rate_" + QString::number(rate));
        button->setCheckable(true);
        button->setChecked(rate == inputs_.interfaceSampleRate);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(36);
        // Only the outer ends of the row are rounded, so the buttons read as one control: left
        // corners on the first, right corners on the last, none between.
        const QString corners = i == 0 ? QStringLiteral("border-top-left-radius: 8px; border-bottom-left-radius: 8px;")
                                : i == rates.size() - 1
                                    ? QStringLiteral("border-top-right-radius: 8px; border-bottom-right-radius: 8px;")
                                    : QString();
        // The places are filled by number, not by order of appearance: %4 is the corner text and
        // %5 the background of the checked button. All five are replaced in a single call.
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; %4"
                           " padding: 6px 10px; font-size: 13px; }"
                           "QPushButton:checked { color: %3; background: %5; font-weight: 600; }")
                .arg(cssColor(colors.textPrimary), cssColor(colors.border), cssColor(colors.onButtonFill), corners,
                     cssColor(colors.buttonFill)));
        group->addButton(button);
        row->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, rate] {
            // Compared with the inputs at the moment of the click, not at build time. Clicking the
            // rate already in use reports nothing, so the host is not asked to apply the same rate
            // again.
            if (rate == inputs_.interfaceSampleRate) return;
            if (inputs_.onInterfaceSampleRateChanged) inputs_.onInterfaceSampleRateChanged(rate);
        });
    }
    column->addWidget(segments);
    auto* hint = sectionLabel(LandingTexts::settingsInterfaceFormatHint(), card, "settings_input_interface_format_hint");
    styleLabel(hint, colors.textSecondary, 12);
    column->addWidget(hint);
    return card;
}

// Shows the loaded microphone calibration and offers to load, replace or remove it. A file name in
// the inputs is what counts as loaded; the point count is only displayed.
QWidget* LandingSettingsPanel::buildCalibrationCard() {
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    auto* card = new QFrame;
    card->setObjectName("settings_input_mic_calibration_card");
    card->setStyleSheet(outlinedBoxStyle("QFrame#settings_input_mic_calibration_card", colors.border, 10));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* title = new QLabel(LandingTexts::microphoneCalibrationLabel(), card);
    styleLabel(title, colors.textPrimary, 14, 600);
    column->addWidget(title);
    const bool loaded = inputs_.microphoneCalibrationFileName.has_value();
    auto* status = sectionLabel(loaded ? LandingTexts::microphoneCalibrationStatusLoaded(
                                             *inputs_.microphoneCalibrationFileName,
                                             inputs_.microphoneCalibrationPointCount)
                                       : LandingTexts::microphoneCalibrationNotLoaded(),
                                card, "settings_input_mic_calibration_status");
    // The text contains a file name, which may hold characters that look like markup; as plain
    // text it is shown exactly as it is.
    status->setTextFormat(Qt::PlainText);
    styleLabel(status, colors.textSecondary, 13);
    column->addWidget(status);

    auto* buttons = new QWidget(card);
    auto* flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The flag is part of structureKey(), so the card is rebuilt at the start and at the end of an
    // action. That is how the ring appears and disappears.
    const bool busy = state_->isCalibrationBusy;
    auto* load = new QPushButton(loaded ? LandingTexts::microphoneCalibrationReplaceButton()
                                        : LandingTexts::microphoneCalibrationLoadButton(),
                                 buttons);
    load->setObjectName("settings_input_mic_calibration_btn_load");
    load->setEnabled(!busy);
    load->setCursor(Qt::PointingHandCursor);
    styleOutlinedButton(load, colors.textPrimary, colors.border);
    if (busy) {
        auto* ring = new ProgressRing(scheduler_, 14, load);
        ring->setColor(colors.textSecondary);
        // The ring stands where the icon would be: 14 wide from x = 10, it ends at 24, and the
        // padding of 30 leaves 6 pixels before the text. The padding is appended to the style set
        // above, so that style has to be applied first.
        ring->move(10, 11);
        load->setStyleSheet(load->styleSheet() + QStringLiteral("QPushButton { padding-left: 30px; }"));
    } else {
        load->setIcon(lineIcon(loaded ? LineIconKind::sync : LineIconKind::upload, colors.textPrimary, 16));
    }
    connect(load, &QPushButton::clicked, this, [this] {
        // The action is read from the inputs at the click and copied into the coroutine, so new
        // inputs arriving during the wait do not disturb it.
        detach(state_->runCalibrationAction(inputs_.onLoadOrReplaceMicrophoneCalibration), "landing_settings_calibration");
    });
    flow->addWidget(load);
    // Removing is offered only with a file loaded. It shares the busy flag with loading, so a file
    // cannot be removed while another is being read in, nor the other way round.
    if (loaded) {
        auto* remove = new QPushButton(LandingTexts::microphoneCalibrationRemoveButton(), buttons);
        remove->setObjectName("settings_input_mic_calibration_btn_remove");
        remove->setEnabled(!busy);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(lineIcon(LineIconKind::deleteBin, colors.danger, 16));
        styleOutlinedButton(remove, colors.danger, colors.border);
        connect(remove, &QPushButton::clicked, this, [this] {
            detach(state_->runCalibrationAction(inputs_.onRemoveMicrophoneCalibration),
                   "landing_settings_calibration");
        });
        flow->addWidget(remove);
    }
    column->addWidget(buttons);
    return card;
}

}  // namespace quorvalen
