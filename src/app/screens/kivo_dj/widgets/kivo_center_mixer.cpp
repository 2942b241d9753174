/*
 * Lays out four level meters, two volume faders and a crossfader, and passes values both ways.
 * Readings and positions come in through setView(), which the constructor also calls as its last
 * step. Fader moves go out through the callbacks kept in callbacks_, which the faders' handlers
 * refer to for as long as they live. The mixer keeps no copy of the view or of the meter
 * thresholds, so the caller hands over all of them each time.
 */
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"

namespace quorvalen {

namespace {

const QColor kGrey = QColor::fromRgba(0xFF999999);

// A grey text beside or under a control, silent for assistive technology (the control speaks).
QLabel* quietText(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Keeps QLabel from guessing that a text is rich text and interpreting markup in it.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style);
    label->setAccessibleName(QString());
    // Lets presses on the text reach the widget beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Translates the view's zone into the meter's own kind and sends the two thresholds along with the
// reading.
void showMeter(KivoLevelMeter* meter, const KivoMeterView& view, double yellow, double red) {
    meter->setReading(view.level, meterZoneOf(view.zone), yellow, red);
}

}  // namespace

KivoCenterMixer::KivoCenterMixer(const KivoMixerView& view, double yellow, double red, Callbacks callbacks,
                                 QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    // The deck letter is filled into the translated sentence, so each language can put it where it
    // belongs.
    const auto deckMeterLabel = [this](const char* letter) {
        return pickFor(this, "Signal level of deck %1", "Nivel de la señal del deck %1", "Nível do sinal do deck %1")
            .arg(QLatin1String(letter));
    };
    const auto volumeLabel = [this](const char* letter) {
        return pickFor(this, "Deck %1 volume", "Volumen del deck %1", "Volume do deck %1").arg(QLatin1String(letter));
    };
    const QString masterLabel = pickFor(this, "Signal level of the master", "Nivel de la señal del master",
                                        "Nível do sinal do master");
    meterA_ = new KivoLevelMeter(deckMeterLabel("A"), this);
    meterA_->setObjectName(QStringLiteral("kivoDjMeterA"));
    meterB_ = new KivoLevelMeter(deckMeterLabel("B"), this);
    meterB_->setObjectName(QStringLiteral("kivoDjMeterB"));
    // Both master meters carry the same spoken label; only their object names tell left from
    // right.
    masterLeft_ = new KivoLevelMeter(masterLabel, this);
    masterLeft_->setObjectName(QStringLiteral("kivoDjMeterMasterLeft"));
    masterRight_ = new KivoLevelMeter(masterLabel, this);
    masterRight_->setObjectName(QStringLiteral("kivoDjMeterMasterRight"));
    // The returned handler holds a reference to the std::function it was given, not a copy. It
    // must therefore be passed a member of callbacks_, which lives as long as the mixer; a
    // temporary or a constructor parameter would be gone by the first move. An empty callback is
    // skipped when the fader moves.
    const auto forward = [](const std::function<void(double)>& callback) {
        return [&callback](double value) {
            if (callback) callback(value);
        };
    };
    volumeA_ = new KivoFader(view.volumeA, forward(callbacks_.onVolumeA), volumeLabel("A"), Qt::Vertical,
                             KivoPalette::deckA(), std::nullopt, this);
    volumeA_->setObjectName(QStringLiteral("kivoDjVolumeA"));
    volumeB_ = new KivoFader(view.volumeB, forward(callbacks_.onVolumeB), volumeLabel("B"), Qt::Vertical,
                             KivoPalette::deckB(), std::nullopt, this);
    volumeB_->setObjectName(QStringLiteral("kivoDjVolumeB"));
    crossfader_ = new KivoFader(view.crossfader, forward(callbacks_.onCrossfader),
                                pickFor(this, "Crossfader: from deck A to deck B", "Crossfader: del deck A al deck B",
                                        "Crossfader: do deck A ao deck B"),
                                Qt::Horizontal, QColor::fromRgba(0xFFDEDEDE), 10.0, this);
    crossfader_->setObjectName(QStringLiteral("kivoDjCrossfader"));
    crossfader_->setFixedHeight(48);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Six equal stretches surround the five columns, so spare width is spread evenly between them
    // and at both ends.
    row->addStretch(1);
    row->addWidget(meterColumn({meterA_}, QStringLiteral("A")));
    row->addStretch(1);
    row->addWidget(faderColumn(volumeA_));
    row->addStretch(1);
    row->addWidget(meterColumn({masterLeft_, masterRight_}, pickFor(this, "OUT", "SONIDO", "SOM")));
    row->addStretch(1);
    row->addWidget(faderColumn(volumeB_));
    row->addStretch(1);
    row->addWidget(meterColumn({meterB_}, QStringLiteral("B")));
    row->addStretch(1);
    // The stretch of 1 gives spare height to the meters and faders, while the crossfader row keeps
    // the height fixed above.
    column->addLayout(row, 1);
    auto* crossRow = new QHBoxLayout;
    crossRow->setContentsMargins(0, 0, 0, 0);
    crossRow->setSpacing(0);
    // The crossfader is added in the pass for A, which puts it between the two marks. Both marks
    // have the same fixed width, so it stays centred.
    for (const char* letter : {"A", "B"}) {
        QLabel* mark = quietText(QLatin1String(letter), KivoTextStyles::style(700, kGrey, 13), this);
        mark->setFixedWidth(24);
        mark->setAlignment(Qt::AlignCenter);
        if (*letter == 'A') {
            crossRow->addWidget(mark);
            crossRow->addWidget(crossfader_, 1);
        } else {
            crossRow->addWidget(mark);
        }
    }
    column->addLayout(crossRow);
    // Gives the meters their first reading, since they were created with only a label.
    setView(view, yellow, red);
}

QWidget* KivoCenterMixer::meterColumn(const QList<KivoLevelMeter*>& meters, const QString& name) {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bars = new QHBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(4);
    // The meters were created as children of the mixer; adding the bars to the holder's layout
    // makes them children of the holder.
    for (KivoLevelMeter* meter : meters) {
        // Two meters side by side take 14 + 4 + 14 = 32 pixels of bars.
        meter->setFixedWidth(14);
        bars->addWidget(meter);
    }
    column->addLayout(bars, 1);
    QLabel* label = quietText(name, KivoTextStyles::semibold11(kGrey), holder);
    // This height equals the bottom margin in faderColumn(), so the two must change together.
    label->setFixedHeight(16);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return holder;
}

QWidget* KivoCenterMixer::faderColumn(KivoFader* fader) {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    // The 16 pixels at the bottom stand in for the name label of a meter column, so the faders and
    // the meter bars end at the same height.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    fader->setFixedWidth(48);
    column->addWidget(fader, 1);
    return holder;
}

// Writes all seven controls without comparing them with earlier values. Needs every control to
// exist, which is why the constructor calls it only at the end.
void KivoCenterMixer::setView(const KivoMixerView& view, double yellow, double red) {
    showMeter(meterA_, view.meterA, yellow, red);
    showMeter(meterB_, view.meterB, yellow, red);
    showMeter(masterLeft_, view.masterLeft, yellow, red);
    showMeter(masterRight_, view.masterRight, yellow, red);
    volumeA_->setValue(view.volumeA);
    volumeB_->setValue(view.volumeB);
    crossfader_->setValue(view.crossfader);
}

}  // namespace quorvalen
