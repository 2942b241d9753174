/*
 * Builds the filter and gain controls of the mixer in two forms: full tabs for one deck, with
 * step, zero and undo buttons, and compact modules with one named fader row per deck. Input goes
 * to the MixerController, and the mixer reading brings values back to the faders, the pass curve
 * and the level meter. Both modules share KivoFaderRows, which takes what differs between them as
 * a set of functions. PassCurvePainter does its geometry without a widget, so pointsOver() works
 * on a bare size.
 */
#include "screens/kivo_dj/widgets/kivo_filter_gain_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/state/mixer_controller.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"
#include "screens/kivo_dj/widgets/kivo_step_button.h"
#include "widgets/flow_layout.h"

namespace quorvalen {

namespace {

constexpr double kMargin = 12;
const QColor kViewsGrey = QColor::fromRgba(0xFF999999);

QString filterLabel(const QWidget* w, DeckId deck) {
    return pickFor(w, "Filter of deck %1", "Filtro del deck %1", "Filtro do deck %1").arg(kivoDeckLetter(deck));
}
QString gainLabel(const QWidget* w, DeckId deck) {
    return pickFor(w, "Gain of deck %1", "Ganancia del deck %1", "Ganho do deck %1").arg(kivoDeckLetter(deck));
}

// A 48 px row: the name in a 48 px box, then the fader.
QWidget* moduleRow(const QString& name, KivoMixerFader* fader, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(name, row);
    QFont font = KivoTextStyles::style(600, kViewsGrey, 11).font(label->font());
    // Scaled down when too wide for its box.
    const double width = QFontMetricsF(font).horizontalAdvance(name);
    // The width scales with the pixel size: a name 66 px wide at 11 px drops to int(11 * 48 / 66)
    // = 8. The floor of 6 takes over beyond 88 px, and such a name stays wider than the box.
    if (width > 48) font.setPixelSize(std::max(6, int(11 * 48 / width)));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kViewsGrey.name()));
    label->setFixedWidth(48);
    layout->addWidget(label);
    // The fader arrives as a child of the whole module and becomes the row's, so it lives and dies
    // with the row.
    fader->setParent(row);
    layout->addWidget(fader, 1);
    return row;
}

}  // namespace

KivoMixerFader* filterFader(MixerController& mixer, DeckId deck, double value, QWidget* parent) {
    // parent serves twice, as the fader's parent and as the widget the label text is looked up
    // for. The mixer reference must stay valid as long as the fader can be used.
    return new KivoMixerFader(
        MixerScale(1, 1), value, [&mixer, deck](double v) { mixer.setFilter(deck, v); },
        [&mixer, deck](int s) { mixer.stepFilter(deck, s); }, filterLabel(parent, deck), Qt::Horizontal, parent);
}

KivoMixerFader* gainFader(MixerController& mixer, DeckId deck, double value, Qt::Orientation axis, QWidget* parent) {
    // Dragging and stepping go to different mixer calls, and the scale runs 12 either way from
    // zero, against 1 for the filter.
    return new KivoMixerFader(
        MixerScale(12, 12), value, [&mixer, deck](double v) { mixer.dragGain(deck, v); },
        [&mixer, deck](int s) { mixer.stepGain(deck, s); }, gainLabel(parent, deck), axis, parent);
}

// x runs from 0 to 1 across the chart and the result is the share let through. A positive filter
// ramps up on the left: at 0.5, x = 0.25 gives 0.5 and x from 0.5 on gives 1. A negative one ramps
// down on the right: at -0.5, x up to 0.5 gives 1, 0.75 gives 0.5 and 1 gives 0. Zero takes
// neither branch, which keeps both divisions away from a zero divisor and the line flat at 1.
double PassCurvePainter::passAt(double x) const {
    double pass = 1;
    if (filter > 0) pass = x < filter ? x / filter : 1;
    else if (filter < 0) pass = x <= 1 + filter ? 1 : 1 - (x - (1 + filter)) / -filter;
    return std::clamp(pass, 0.0, 1.0);
}

std::vector<QPointF> PassCurvePainter::pointsOver(const QSizeF& size) const {
    const double w = size.width() - 2 * kMargin, h = size.height() - 2 * kMargin;
    // A size that leaves nothing inside the margins gives no points, and paint() then draws
    // nothing.
    if (w <= 0 || h <= 0) return {};
    std::vector<QPointF> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double x = double(i) / (kPoints - 1);
        // Full pass lies at the top margin and none at the bottom one: in a height of 100, h is
        // 76, so pass 1 lands at y = 12 and pass 0 at y = 88.
        points.emplace_back(kMargin + w * x, size.height() - kMargin - passAt(x) * h);
    }
    return points;
}

void PassCurvePainter::paint(QPainter& painter, const QSizeF& size) const {
    const std::vector<QPointF> points = pointsOver(size);
    if (points.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xFFDEDEDE), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points.data(), int(points.size()));
    painter.restore();
}

KivoPassCurve::KivoPassCurve(QWidget* parent) : QWidget(parent) { setMinimumHeight(48); }

void KivoPassCurve::setFilter(double filter) {
    if (filter == painter_.filter) return;
    painter_.filter = filter;
    update();
}

void KivoPassCurve::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, QSizeF(size()));
}

KivoFilterTab::KivoFilterTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck,
                             QWidget* parent)
    : KivoDeckTab(mixer, reading, deck, parent) {
    curve_ = new KivoPassCurve(this);
    curve_->setObjectName(QStringLiteral("kivoFilterTabCurve"));
    fader_ = new KivoMixerFader(
        MixerScale(1, 1), reading.value().channel(deck).filter, [this](double v) { mixer_.setFilter(deck_, v); },
        [this](int s) { mixer_.stepFilter(deck_, s); }, filterLabel(this, deck), Qt::Horizontal, this);
    fader_->setObjectName(QStringLiteral("kivoFilterTabFader"));
    fader_->setFixedHeight(48);
    auto* buttons = new QWidget(this);
    auto* wrap = new FlowLayout(buttons, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](KivoStepRole role, std::function<void()> tap, const char* key,
                         std::optional<QString> glyph = std::nullopt) {
        KivoStepButton* button = kivoStepButton(role, buttons, std::move(tap), std::move(glyph));
        button->setObjectName(QLatin1String(key));
        wrap->addWidget(button);
    };
    add(KivoStepRole::down, [this] { mixer_.stepFilter(deck_, -1); }, "kivoFilterTabMinus");
    add(KivoStepRole::zero, [this] { mixer_.zeroFilter(deck_); }, "kivoFilterTabZero", QStringLiteral("0"));
    add(KivoStepRole::up, [this] { mixer_.stepFilter(deck_, +1); }, "kivoFilterTabPlus");
    add(KivoStepRole::undo, [this] { mixer_.undoFilter(deck_); }, "kivoFilterTabUndo");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(curve_, 1);
    column->addWidget(fader_);
    column->addSpacing(8);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(buttons);
    centred->addStretch(1);
    column->addLayout(centred);
    follow();
}

void KivoFilterTab::refresh() {
    const double filter = reading_.value().channel(deck_).filter;
    curve_->setFilter(filter);
    fader_->setValue(filter);
    // Set again at each refresh because the text contains the letter of deck_.
    fader_->setAccessibleName(filterLabel(this, deck_));
}

KivoGainTab::KivoGainTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent)
    : KivoDeckTab(mixer, reading, deck, parent) {
    fader_ = new KivoMixerFader(
        MixerScale(12, 12), reading.value().channel(deck).gain, [this](double v) { mixer_.dragGain(deck_, v); },
        [this](int s) { mixer_.stepGain(deck_, s); }, gainLabel(this, deck), Qt::Vertical, this);
    fader_->setObjectName(QStringLiteral("kivoGainTabFader"));
    fader_->setFixedWidth(48);
    // The empty label is filled in by refresh(), which builds the text from the deck's letter.
    meter_ = new KivoLevelMeter(QString(), this);
    meter_->setObjectName(QStringLiteral("kivoGainTabMeter"));
    meter_->setFixedWidth(20);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    const auto add = [&](KivoStepRole role, std::function<void()> tap, const char* key,
                         std::optional<QString> glyph = std::nullopt) {
        KivoStepButton* button = kivoStepButton(role, this, std::move(tap), std::move(glyph));
        button->setObjectName(QLatin1String(key));
        buttons->addWidget(button);
    };
    add(KivoStepRole::up, [this] { mixer_.stepGain(deck_, +1); }, "kivoGainTabPlus");
    add(KivoStepRole::zero, [this] { mixer_.zeroGain(deck_); }, "kivoGainTabZero", QStringLiteral("0"));
    add(KivoStepRole::down, [this] { mixer_.stepGain(deck_, -1); }, "kivoGainTabMinus");
    add(KivoStepRole::undo, [this] { mixer_.undoGain(deck_); }, "kivoGainTabUndo");
    buttons->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(fader_);
    row->addSpacing(12);
    row->addWidget(meter_);
    row->addSpacing(12);
    row->addLayout(buttons);
    row->addStretch(1);
    // refresh() needs both fader_ and meter_, so this call has to stay below their creation.
    follow();
}

void KivoGainTab::refresh() {
    const MixerReading& reading = reading_.value();
    const ChannelReading& channel = reading.channel(deck_);
    fader_->setValue(channel.gain);
    fader_->setAccessibleName(gainLabel(this, deck_));
    meter_->setLabel(pickFor(this, "Signal level of deck %1", "Nivel de la señal del deck %1", "Nível do sinal do deck %1")
                         .arg(kivoDeckLetter(deck_)));
    meter_->setReading(channel.level, channel.zone, 0.75, 0.9);
}

QString KivoFilterModule::faderKey(DeckId deck) { return QStringLiteral("kivoFilterFader") + kivoDeckName(deck); }
QString KivoGainModule::faderKey(DeckId deck) { return QStringLiteral("kivoGainFader") + kivoDeckName(deck); }

KivoFaderRows::KivoFaderRows(ListenableValue<MixerReading>& reading, std::vector<DeckId> decks, Rows rows,
                             QWidget* parent)
    : QWidget(parent), reading_(reading), valueOf_(rows.valueOf) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (DeckId deck : decks) {
        // The fader starts with the value read through valueOf_, the same function the listener
        // uses later, so start and update cannot disagree about the field.
        KivoMixerFader* fader = rows.fader(deck, valueOf_(reading.value().channel(deck)), this);
        fader->setObjectName(rows.keyOf(deck));
        column->addWidget(moduleRow(rows.name(deck), fader, this));
        faders_.emplace_back(deck, fader);
    }
    // valueOf_ is a member because this listener runs after the constructor's rows argument is
    // gone; name, fader and keyOf are needed only while building.
    listener_ = reading_.addListener([this] {
        for (const auto& [deck, fader] : faders_) fader->setValue(valueOf_(reading_.value().channel(deck)));
    });
}

// Ends the callbacks before faders_ and valueOf_ are destroyed, as the listener reaches both
// through this.
KivoFaderRows::~KivoFaderRows() { reading_.removeListener(listener_); }

// The name function captures this before the base class is built, which works because
// KivoFaderRows calls it from its constructor body, after its own QWidget base exists. It must not
// use members of this class, whose own part is not yet constructed then.
KivoFilterModule::KivoFilterModule(MixerController& mixer, ListenableValue<MixerReading>& reading,
                                   std::vector<DeckId> decks, QWidget* parent)
    : KivoFaderRows(reading, std::move(decks),
                    {.name = [this](DeckId deck) {
                         return pickFor(this, "Filter %1", "Filtro %1", "Filtro %1").arg(kivoDeckLetter(deck));
                     },
                     .fader = [&mixer](DeckId deck, double value, QWidget* parent) {
                         return filterFader(mixer, deck, value, parent);
                     },
                     .valueOf = [](const ChannelReading& c) { return c.filter; },
                     .keyOf = &KivoFilterModule::faderKey},
                    parent) {}

// Uses the horizontal form of gainFader() to fit the 48 px row, where the gain tab has an upright
// fader. The name function runs during base construction here too.
KivoGainModule::KivoGainModule(MixerController& mixer, ListenableValue<MixerReading>& reading,
                               std::vector<DeckId> decks, QWidget* parent)
    : KivoFaderRows(reading, std::move(decks),
                    {.name = [this](DeckId deck) {
                         return pickFor(this, "Gain %1", "Ganancia %1", "Ganho %1").arg(kivoDeckLetter(deck));
                     },
                     .fader = [&mixer](DeckId deck, double value, QWidget* parent) {
                         return gainFader(mixer, deck, value, Qt::Horizontal, parent);
                     },
                     .valueOf = [](const ChannelReading& c) { return c.gain; },
                     .keyOf = &KivoGainModule::faderKey},
                    parent) {}

}  // namespace quorvalen
