#include "screens/sound_profile/screen/sound_profile_result_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/screen/sound_profile_texts.h"

namespace quorvalen {

namespace {
// No decimals when whole, else one.
QString compactNumber(double value) {
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 1e-9) return QString::number(qint64(rounded));
    return QString::number(value, 'f', 1);
}
}  // namespace

QString BandRow::formatFrequency(double hz) {
    if (hz < 1000) return QString::number(qint64(std::lround(hz))) + QStringLiteral(" Hz");
    return compactNumber(hz / 1000) + QStringLiteral(" kHz");
}

QString BandRow::formatGain(double db) {
    if (db == 0) return QStringLiteral("0 dB");
    return (db > 0 ? QStringLiteral("+") : QString()) + compactNumber(db) + QStringLiteral(" dB");
}

SoundProfileResultView::SoundProfileResultView(QWidget* parent) : QWidget(parent) {
    setObjectName("sound_profile_result");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    title_ = new QLabel(this);
    title_->setObjectName("sound_profile_result_title");
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    summary_ = new QLabel(this);
    summary_->setObjectName("sound_profile_result_summary");
    summary_->setWordWrap(true);
    savedAt_ = new QLabel(this);
    savedAt_->setObjectName("sound_profile_result_saved_at");
    gridHeading_ = new QLabel(this);
    gridHeading_->setObjectName("sound_profile_band_heading");
    QFont headingFont = gridHeading_->font();
    headingFont.setBold(true);
    gridHeading_->setFont(headingFont);
    bandsBox_ = new QWidget(this);
    bands_ = new QGridLayout(bandsBox_);
    bands_->setContentsMargins(0, 0, 0, 0);
    bands_->setHorizontalSpacing(24);
    newSession_ = new QPushButton(this);
    newSession_->setObjectName("sound_profile_new_session");
    connect(newSession_, &QPushButton::clicked, this, [this] {
        if (props_.onNewSession) props_.onNewSession();
    });
    for (QWidget* widget : std::initializer_list<QWidget*>{title_, summary_, savedAt_, gridHeading_, bandsBox_, newSession_})
        column->addWidget(widget);
    column->addStretch(1);
}

void SoundProfileResultView::setProps(const AppLocalizations& l10n, Props props) {
    props_ = std::move(props);
    title_->setText(l10n.pick("Recommended equalization", "Ecualización recomendada", "Equalização recomendada"));
    summary_->setText(props_.profile.summary);
    savedAt_->setText(SoundProfileTexts::savedAt(l10n, props_.profile.createdAt));
    gridHeading_->setText(l10n.pick("Graphic EQ values", "Valores del Graphic EQ", "Valores do Graphic EQ"));
    while (QLayoutItem* item = bands_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int rows = int(props_.profile.graphicEqBands.size() + 1) / 2;
    int index = 0;
    for (const GraphicEqBand& band : props_.profile.graphicEqBands) {
        auto* frequency = new QLabel(BandRow::formatFrequency(band.frequencyHz), bandsBox_);
        frequency->setObjectName(QStringLiteral("sound_profile_band_") + QString::number(qint64(band.frequencyHz)));
        auto* gain = new QLabel(BandRow::formatGain(band.gainDb), bandsBox_);
        gain->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int col = (index / rows) * 2;
        bands_->addWidget(frequency, index % rows, col);
        bands_->addWidget(gain, index % rows, col + 1);
        ++index;
    }
    newSession_->setText(l10n.pick("Start a new session", "Iniciar una nueva sesion", "Iniciar nova sessão"));
}

}  // namespace quorvalen
