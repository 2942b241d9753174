/*
 * Shows the measurement settings in a modal dialog made of three stacked children: a picture, a
 * tint and a scroll area with the controls. The controls are built once, as soon as theme data can
 * be found: in the constructor or on a later change of parent. Each control writes its new value
 * into values_ and then calls the matching action, so changes take effect while the dialog is open
 * and OK has nothing left to submit. The size follows the built content and the host widget.
 */
#include "screens/landing/dialogs/realtime_tuning_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/assets/asset_bundle.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "screens/landing/dialogs/realtime_tuning_builders.h"
#include "screens/landing/widgets/magnitude_coherence_settings.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/branded_surface_card.h"

namespace quorvalen {

namespace {

constexpr const char* kBackgroundImage = "assets/images/AF-Tela Inicial App_Quorvalen.png";
constexpr double kRadius = 20;
constexpr int kScrimAlpha = 221;

// The path is made anew from the current rect at each paint, so it follows resizing. Both layers
// get the same geometry, so their corners coincide.
QPainterPath roundedShape(const QWidget* widget) {
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), kRadius, kRadius);
    return path;
}

// The brand picture covering the dialog, clipped to its corners, at the given opacity.
class TuningBackground : public QWidget {
public:
    explicit TuningBackground(QWidget* parent) : QWidget(parent) {
        setObjectName("landing_realtime_tuning_background_image");
        // The layer is only painted, so it takes no mouse events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Applies to the picture alone, not to the fill beneath it; build() sets it for the theme.
    double opacity = 0.5;

protected:
    void paintEvent(QPaintEvent*) override {
        // The picture is loaded at the first paint, when the app can be looked up through the
        // widget. A failed load leaves the image null, so the next paint tries again.
        if (image_.isNull())
            if (RTAApp* root = RTAApp::of(this))
                if (const std::optional<QByteArray> bytes = root->scope().assets().load(kBackgroundImage))
                    image_.loadFromData(*bytes);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(roundedShape(this));
        // The opaque fill comes first, so a half-transparent picture blends with the theme's
        // background and not with what lies behind the dialog. It is also all that shows when
        // there is no picture.
        painter.fillRect(rect(), QuorvalenTheme::of(this).background);
        if (image_.isNull()) return;
        // Scales the picture until it covers both sides, then centres it and lets the excess fall
        // outside. A picture of 1000 by 500 in a dialog of 400 by 600 becomes 1200 by 600 and
        // starts at x -400, so 400 pixels are cut off on either side.
        const QSizeF cover = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
        painter.setOpacity(opacity);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

// The tint over the picture (dark theme only).
class TuningOverlay : public QWidget {
public:
    explicit TuningOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName("landing_realtime_tuning_background_overlay");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Stays invalid until build() sets it for a dark theme, and an invalid tint paints nothing.
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!tint.isValid() || tint.alpha() == 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedShape(this), tint);
    }
};

}  // namespace

RealtimeTuningDialog::RealtimeTuningDialog(RealtimeTuningValues values, RealtimeTuningActions actions, QWidget* parent)
    : ModalDialog(parent), values_(std::move(values)), actions_(std::move(actions)) {
    setObjectName("landing_realtime_tuning_dialog");
    setFramePainted(false);
    setScrimAlpha(kScrimAlpha);
    // Settles the device before anything is built, so values_ agrees with what the dropdown will
    // show. No action is called for this choice.
    values_.selectedInputDeviceId = shownInputDevice(values_.inputDevices, values_.selectedInputDeviceId);

    // Later siblings lie on top of earlier ones, so this order puts the tint over the picture and
    // the controls over both.
    background_ = new TuningBackground(this);
    overlay_ = new TuningOverlay(this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("landing_realtime_tuning_scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (findThemeData(this)) build();
}

// The type is tested first because creating the child widgets already sends events here before
// scroll_ is set. The test for an existing scroll widget keeps a later change of parent from
// building the controls a second time.
bool RealtimeTuningDialog::event(QEvent* event) {
    // The controls take their looks from the theme of the layer they are shown on.
    if (event->type() == QEvent::ParentChange && !scroll_->widget() && findThemeData(this)) build();
    return ModalDialog::event(event);
}

// Needs scroll_, background_ and overlay_ to exist. The order of the add() calls is the order on
// screen, and the second argument is the gap below the control.
void RealtimeTuningDialog::build() {
    auto* controls = new QWidget;
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto add = [column](QWidget* control, int gap) {
        column->addWidget(control);
        if (gap > 0) column->addSpacing(gap);
    };
    add(buildRealtimeInputInterfaceControl(controls, values_.inputDevices, values_.selectedInputDeviceId,
                                           [this](QString id) {
                                               values_.selectedInputDeviceId = id;
                                               // An action may be left empty; the value is still
                                               // kept in values_. The other handlers follow the
                                               // same pattern.
                                               if (actions_.onInputDeviceChanged) actions_.onInputDeviceChanged(id);
                                           }),
        10);
    add(buildAnalysisModeControl(controls, values_.analysisMode,
                                 [this](LandingAnalysisMode mode) {
                                     values_.analysisMode = mode;
                                     if (actions_.onAnalysisModeChanged) actions_.onAnalysisModeChanged(mode);
                                 }),
        10);
    auto* hint = new QLabel(LandingTexts::delayRealtimeHint(), controls);
    hint->setObjectName("realtime_hint_text");
    hint->setWordWrap(true);
    add(hint, 12);
    add(buildSmoothingControl(controls, values_.smoothingDivisions,
                              [this](int divisions) {
                                  values_.smoothingDivisions = divisions;
                                  if (actions_.onSmoothingChanged) actions_.onSmoothingChanged(divisions);
                              }),
        10);
    add(buildAveragingControls(controls, values_.averagingTauSeconds,
                               [this](double seconds) {
                                   values_.averagingTauSeconds = seconds;
                                   if (actions_.onAveragingChanged) actions_.onAveragingChanged(seconds);
                               }),
        10);
    add(buildRealtimeInstantDelayOverlayToggle(controls, values_.showInstantDelayOverlay,
                                               [this](bool on) {
                                                   values_.showInstantDelayOverlay = on;
                                                   if (actions_.onInstantDelayOverlayChanged)
                                                       actions_.onInstantDelayOverlayChanged(on);
                                               }),
        10);
    // The switch and the threshold share one handler, so the action gets both current values
    // whichever of them changed.
    add(new MagnitudeCoherenceSettings(values_.hideMagnitudeLowCoherence, values_.magnitudeCoherenceThreshold,
                                       [this](bool hide, double threshold) {
                                           values_.hideMagnitudeLowCoherence = hide;
                                           values_.magnitudeCoherenceThreshold = threshold;
                                           if (actions_.onMagnitudeCoherenceChanged)
                                               actions_.onMagnitudeCoherenceChanged(hide, threshold);
                                       },
                                       controls),
        10);
    add(buildRealtimeCoherenceOverlayToggle(controls, values_.showCoherenceOverlay,
                                            [this](bool on) {
                                                values_.showCoherenceOverlay = on;
                                                if (actions_.onCoherenceOverlayChanged) actions_.onCoherenceOverlayChanged(on);
                                            }),
        10);
    add(buildPinkNoiseVolumeControl(controls, values_.generatorVolume,
                                    [this](double volume) {
                                        values_.generatorVolume = volume;
                                        if (actions_.onGeneratorVolumeChanged) actions_.onGeneratorVolumeChanged(volume);
                                    }),
        10);
    add(buildCurveColorPicker(QStringLiteral("realtime_magnitude_curve_color_button"), controls,
                              LandingTexts::magnitudeCurveColorLabel(),
                              [this](QColor color) {
                                  values_.magnitudeCurveColor = color;
                                  if (actions_.onMagnitudeCurveColorChanged) actions_.onMagnitudeCurveColorChanged(color);
                              },
                              values_.magnitudeCurveColor),
        10);
    add(buildCurveColorPicker(QStringLiteral("realtime_phase_curve_color_button"), controls,
                              LandingTexts::phaseCurveColorLabel(),
                              [this](QColor color) {
                                  values_.phaseCurveColor = color;
                                  if (actions_.onPhaseCurveColorChanged) actions_.onPhaseCurveColorChanged(color);
                              },
                              values_.phaseCurveColor),
        14);
    auto* ok = new QPushButton(LandingTexts::okButton(), controls);
    ok->setObjectName("realtime_tuning_ok_button");
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(ok);
    column->addLayout(okRow);
    // The actions have already run for each change, so this only ends the dialog.
    connect(ok, &QPushButton::clicked, this, [this] { finish(true); });

    auto* card = new BrandedSurfaceCard(controls, QMargins(16, 12, 16, 12), LandingTexts::settingsTooltip());
    card->setObjectName("landing_realtime_tuning_dialog_card");
    // From here on event() sees the controls as built. Setting the widget also turns on the card's
    // background fill, so makeTransparent() has to follow.
    scroll_->setWidget(card);
    makeTransparent(scroll_);

    // Missing theme data counts as dark, with the tint then taken from darkColors().
    const AppThemeData* theme = findThemeData(this);
    const bool dark = !theme || theme->dark;
    // The casts hold because the constructor stores exactly these two types in the members.
    static_cast<TuningBackground*>(background_)->opacity = dark ? 0.5 : 1.0;
    if (dark) {
        QColor tint = theme ? theme->colors.background : QuorvalenTheme::darkColors().background;
        // The tint covers 89 of 255, about 35 %. With the picture at half opacity, its share of
        // the final colour falls to about 0.5 * 0.65 = 0.33.
        tint.setAlpha(89);
        static_cast<TuningOverlay*>(overlay_)->tint = tint;
    }
    if (theme) {
        styleLabel(hint, theme->colors.textSecondary, 12);
        styleTextOnlyButton(ok, theme->colors.accent);
    }
}

// Gives the id when a device has it, else the first device's id, and nothing for an empty list
// even if an id was passed. With devices a and b, the id c gives a. The input dropdown makes the
// same choice on its own, so the two rules have to change together.
std::optional<QString> RealtimeTuningDialog::shownInputDevice(const QList<AudioDevice>& devices,
                                                             const std::optional<QString>& id) {
    if (devices.isEmpty()) return std::nullopt;
    if (id && std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.id == *id; })) return id;
    return devices.first().id;
}

double RealtimeTuningDialog::backgroundOpacity() const { return static_cast<TuningBackground*>(background_)->opacity; }

QSize RealtimeTuningDialog::sizeHint() const {
    const QWidget* host = parentWidget();
    const QSize area = host ? host->size() : QSize(kMaxWidth + 2 * kInsetX, 800);
    const int width = std::min(kMaxWidth, area.width() - 2 * kInsetX);
    // The 32 is the scroll area's margin of 16 above and below, set in resizeEvent(). Before the
    // controls are built it is the whole content height.
    const int content = (scroll_->widget() ? scroll_->widget()->sizeHint().height() : 0) + 32;
    // Takes the smallest of the content, 88 % of the host and the host less its insets. In a host
    // 500 high the second limit is 440, and taller content scrolls.
    const int height = std::min({content, int(area.height() * 0.88), area.height() - 2 * kInsetY});
    // A host narrower or lower than the insets would give a negative size, so both sides stop at
    // 0.
    return {std::max(0, width), std::max(0, height)};
}

// No layout manages these children, so they are placed by hand: the two layers fill the dialog,
// and the scroll area is inset by 16 on each side.
void RealtimeTuningDialog::resizeEvent(QResizeEvent* event) {
    background_->setGeometry(rect());
    overlay_->setGeometry(rect());
    scroll_->setGeometry(rect().adjusted(16, 16, -16, -16));
    ModalDialog::resizeEvent(event);
}

// Left empty so that the base class paints nothing here; the surface comes from the background
// child, and the area outside its rounded corners stays unpainted.
void RealtimeTuningDialog::paintEvent(QPaintEvent*) {}

// Values and actions are taken by value, so the coroutine owns them and the caller's originals may
// go away. The task ends when the dialog does and returns no result, since changes have gone out
// through the actions.
QCoro::Task<void> showLandingRealtimeTuningDialog(QWidget* context, RealtimeTuningValues values,
                                                  RealtimeTuningActions actions) {
    // The dialog starts without a parent, so its controls may have to wait for the change of
    // parent that event() watches for.
    auto* dialog = new RealtimeTuningDialog(std::move(values), std::move(actions));
    co_await ModalDialog::open(context, dialog, QStringLiteral("landing_realtime_tuning"));
}

}  // namespace quorvalen
