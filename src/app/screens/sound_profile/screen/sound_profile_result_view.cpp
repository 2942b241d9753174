/*
 * Shows a finished sound profile: its summary and bands, as a chart and as a grid, with buttons to
 * apply it or to begin again. The constructor builds the widgets, setProps fills in the texts and
 * bands, and restyle sets the colours, the icons and the glow of the apply button from the theme
 * and the stored props. Whether the profile can be applied is told by the presence of its
 * callback, which drives the enabled state and the glow together. While work is running, a spinner
 * is laid by hand over the place of that button's icon, so it has to be moved whenever the
 * button's size or label changes. The number formats for band rows are defined here too.
 */
#include "screens/sound_profile/screen/sound_profile_result_view.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_band_grid.h"
#include "screens/sound_profile/screen/sound_profile_texts.h"
#include "screens/sound_profile/widgets/centred_scroll_column.h"
#include "screens/sound_profile/widgets/neon_panel.h"
#include "screens/sound_profile/widgets/sound_profile_chart.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
// No decimals when whole, else one.
QString compactNumber(double value) {
    // The tolerance accepts values that a division left a hair away from a whole number. 16 gives
    // "16" and 2.5 gives "2.5".
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 1e-9) return QString::number(qint64(rounded));
    return QString::number(value, 'f', 1);
}
}  // namespace

// The unit is chosen from the value before rounding. 31.5 rounds to "32 Hz", 1000 becomes "1 kHz"
// and 2500 becomes "2.5 kHz".
QString BandRow::formatFrequency(double hz) {
    if (hz < 1000) return QString::number(qint64(std::lround(hz))) + QStringLiteral(" Hz");
    return compactNumber(hz / 1000) + QStringLiteral(" kHz");
}

// Gives the position on a logarithmic axis from 20 Hz to 20 kHz, a ratio of 1000, as 0 to 1. For
// 200 Hz it is log(10) / log(1000), one third of the way. Frequencies outside the range stick to
// the nearer end, and 0 Hz, whose logarithm is minus infinity, lands on 0.
double BandRow::placeOnTheAxis(double hz) { return std::clamp(std::log(hz / 20) / std::log(1000.0), 0.0, 1.0); }

// Zero is handled first so that it carries no sign, negative zero included. A plus is added by
// hand, while a minus comes with the number: 3 gives "+3 dB" and -2.5 gives "-2.5 dB".
QString BandRow::formatGain(double db) {
    if (db == 0) return QStringLiteral("0 dB");
    return (db > 0 ? QStringLiteral("+") : QString()) + compactNumber(db) + QStringLiteral(" dB");
}

// The heading's lit tile: a rounded square in the medio ink holding the graph icon.
class SoundProfileResultView::HeadingTile : public QWidget {
public:
    explicit HeadingTile(QWidget* parent) : QWidget(parent), icon_(new LineIcon(LineIconKind::autoGraph, 26, this)) {
        setObjectName("sound_profile_result_tile");
        setFixedSize(48, 48);
        // Centres the icon without a layout: (48 - 26) / 2 = 11.
        icon_->move(11, 11);
        auto* glow = new QGraphicsDropShadowEffect(this);
        glow->setOffset(0, 0);
        glow->setBlurRadius(16);
        setGraphicsEffect(glow);
    }
    // One ink feeds the icon, the glow, the fill and the edge. The cast holds as long as the
    // effect installed by the constructor is not replaced by another kind.
    void setInk(const QColor& ink) {
        ink_ = ink;
        icon_->setColor(ink);
        static_cast<QGraphicsDropShadowEffect*>(graphicsEffect())->setColor(ProfileNeon::withAlpha(ink, 0.35));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(ProfileNeon::withAlpha(ink_, 0.14));
        painter.setPen(QPen(ProfileNeon::withAlpha(ink_, 0.7), 1));
        // The inset of 0.5 keeps the outer half of the 1 wide pen inside the widget, where it
        // would otherwise be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    LineIcon* icon_;
    QColor ink_;
};

SoundProfileResultView::SoundProfileResultView(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_result");
    QWidget* content = centredScrollColumn(this, QStringLiteral("sound_profile_result_view"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(10);

    title_ = new QLabel(content);
    title_->setObjectName("sound_profile_result_title");
    savedAt_ = new QLabel(content);
    savedAt_->setObjectName("sound_profile_result_saved_at");

    apply_ = new QPushButton(content);
    apply_->setObjectName("sound_profile_apply_button");
    apply_->setMinimumHeight(52);
    auto* glow = new QGraphicsDropShadowEffect(apply_);
    glow->setBlurRadius(24);
    glow->setOffset(0, 0);
    // Off until restyle finds a callback for applying, so a button that cannot be used yet does
    // not glow.
    glow->setEnabled(false);
    apply_->setGraphicsEffect(glow);
    // While a read or a write runs, the spinner takes the chip icon's place.
    apply_->setIconSize(QSize(kApplyIcon, kApplyIcon));
    // The layout can resize the button at times this view does not otherwise hear of. The filter
    // reports those resizes so that the spinner can follow.
    apply_->installEventFilter(this);
    // As a child of the button, the ring is drawn over it and is placed in the button's own
    // coordinates.
    busy_ = new ProgressRing(scheduler, kApplyIcon, apply_);
    busy_->setObjectName("sound_profile_apply_busy");
    busy_->hide();
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (props_.onApply) props_.onApply();
    });
    newSession_ = new QPushButton(content);
    newSession_->setObjectName("sound_profile_result_restart_button");
    newSession_->setMinimumHeight(52);
    connect(newSession_, &QPushButton::clicked, this, [this] {
        if (props_.onNewSession) props_.onNewSession();
    });
    summary_ = new QLabel(content);
    summary_->setObjectName("sound_profile_result_summary");
    summary_->setWordWrap(true);
    instruction_ = new QLabel(content);
    instruction_->setObjectName("sound_profile_result_instruction");
    instruction_->setWordWrap(true);
    // The chart's plate keeps the dark colours in either theme.
    auto* plate = new QFrame(content);
    plate->setObjectName("sound_profile_result_chart");
    // The selector names the plate, so the background and border do not spread to the chart inside
    // it.
    plate->setStyleSheet(QStringLiteral("#sound_profile_result_chart { background: #0B0B0E; border: 1px solid "
                                        "rgba(255, 255, 255, 36); border-radius: 16px; }"));
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(12, 14, 14, 8);
    chart_ = new SoundProfileChart(scheduler, plate);
    plateLayout->addWidget(chart_);
    gridHeading_ = new QLabel(content);
    gridHeading_->setObjectName("sound_profile_band_heading");
    bands_ = new SoundProfileBandGrid(content);

    auto* first = new NeonPanel(ProfileNeon::highMid, 20, content);
    first->setObjectName("sound_profile_result_panel");
    auto* heading = new QHBoxLayout;
    heading->setSpacing(14);
    tile_ = new HeadingTile(first);
    heading->addWidget(tile_, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title_);
    titles->addWidget(savedAt_);
    heading->addLayout(titles, 1);
    first->column()->addLayout(heading);
    // The element type is spelled out because the pointers have different types and a plain braced
    // list could not deduce one. The list is also the order on screen, below the heading.
    for (QWidget* part : std::initializer_list<QWidget*>{apply_, newSession_, summary_, instruction_, plate})
        first->column()->addWidget(part);
    auto* second = new NeonPanel(std::nullopt, 20, content);
    second->setObjectName("sound_profile_band_panel");
    second->column()->addWidget(gridHeading_);
    second->column()->addWidget(bands_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(first);
    column->addWidget(second);
    column->addStretch(1);
}

// Takes new data and brings the whole view up to date. The label and the enabled state of the
// apply button must be set before restyle, which measures the one to place the spinner and reads
// the other to choose the icon's ink.
void SoundProfileResultView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    title_->setText(l10n.pick("Recommended equalization", "Ecualización recomendada", "Equalização recomendada"));
    summary_->setText(props_.profile.summary);
    savedAt_->setText(SoundProfileTexts::savedAt(l10n, props_.profile.createdAt));
    apply_->setText(props_.applyLabel);
    // An empty callback is how the caller says that applying is not possible now; there is no
    // separate flag for it.
    apply_->setEnabled(bool(props_.onApply));
    restyle();
    busy_->setVisible(props_.isBusy);
    instruction_->setText(props_.instruction);
    gridHeading_->setText(l10n.pick("Graphic EQ values", "Valores del Graphic EQ", "Valores do Graphic EQ"));
    // The grid and the chart get the same bands, so the numbers and the curve describe the same
    // profile.
    bands_->setBands(props_.profile.graphicEqBands);
    chart_->setBands(props_.profile.graphicEqBands);
    newSession_->setText(l10n.pick("Start a new session", "Iniciar una nueva sesion", "Iniciar nova sessão"));
}

// Only watches: the base class returns false, so the button still receives its resize event.
bool SoundProfileResultView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == apply_ && event->type() == QEvent::Resize) placeSpinner();
    return QWidget::eventFilter(watched, event);
}

void SoundProfileResultView::placeSpinner() {
    // Centred with the label as the icon would be.
    const QFontMetrics metrics(apply_->font());
    // The width of icon, gap and label together, with the gap taken as 4. If kApplyIcon were 20, a
    // label of 116 would make 140, and in a button 300 wide the spinner would start at 80 - 2 =
    // 78. When the label is wider than the button the result would be negative, so it is held at
    // 0.
    const int whole = kApplyIcon + 4 + metrics.horizontalAdvance(apply_->text());
    busy_->move(std::max(0, (apply_->width() - whole) / 2 - 2), (apply_->height() - kApplyIcon) / 2);
}

// Reads the state of the effect itself, so the answer is that of the last restyle that found theme
// data.
bool SoundProfileResultView::applyGlows() const { return apply_->graphicsEffect()->isEnabled(); }

// A new parent counts as well as a new palette, because restyle does nothing while no theme data
// can be found for the view.
void SoundProfileResultView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
}

// Can be repeated at any time, since it works from the stored props and the current theme. Without
// theme data it leaves the colours, icons and glow as they were; the texts from setProps are set
// all the same.
void SoundProfileResultView::restyle() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const auto rgba = &ProfileNeon::css;
    apply_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                         "font-size: 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(rgba(theme.buttonFill), rgba(theme.onButtonFill), rgba(theme.neonTrack),
                                   rgba(theme.textSecondary)));
    newSession_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                              "border-radius: 16px; font-size: 14px; font-weight: 600; }")
                                   .arg(rgba(theme.textPrimary), rgba(ProfileNeon::edgeOf(theme))));
    auto* glow = static_cast<QGraphicsDropShadowEffect*>(apply_->graphicsEffect());
    glow->setColor(ProfileNeon::withAlpha(theme.accent, 0.35));
    // Uses the same condition as the enabled state, so the glow and the button's availability
    // change together.
    glow->setEnabled(bool(props_.onApply));
    if (props_.isBusy) {
        // A blank icon keeps the label where it is; the spinner draws over it.
        QPixmap blank(kApplyIcon, kApplyIcon);
        blank.fill(Qt::transparent);
        // With no icon at all the label would move to the centre when work starts and jump back
        // when it ends.
        apply_->setIcon(QIcon(blank));
    } else {
        // The icon's ink is picked here to match the text colours of the normal and :disabled
        // rules above.
        apply_->setIcon(lineIcon(LineIconKind::chip, apply_->isEnabled() ? theme.onButtonFill : theme.textSecondary,
                                 kApplyIcon));
    }
    newSession_->setIcon(lineIcon(LineIconKind::restart, theme.textPrimary, 18));
    newSession_->setIconSize(QSize(18, 18));
    tile_->setInk(theme.inkMid);
    applyTextStyle(title_, AppTypography::cardTitle(theme.textPrimary));
    applyTextStyle(savedAt_, AppTypography::bodySmall(theme.textSecondary));
    applyTextStyle(summary_, AppTypography::body(theme.textPrimary));
    applyTextStyle(instruction_, AppTypography::body(theme.textPrimary));
    instruction_->setStyleSheet(QStringLiteral("#sound_profile_result_instruction { color: %1; background: %2; "
                                               "border: 1px solid %3; border-radius: 14px; padding: 10px 12px; }")
                                    .arg(rgba(theme.textPrimary), rgba(ProfileNeon::withAlpha(ProfileNeon::high, 0.08)),
                                         rgba(ProfileNeon::withAlpha(ProfileNeon::high, 0.5))));
    applyTextStyle(gridHeading_, AppTypography::cardTitle(theme.textPrimary));
    // Comes last because the style sheet above sets the font that the label is measured with. A
    // new label need not change the button's size, so the resize filter alone would miss it.
    placeSpinner();
}

}  // namespace quorvalen
