/*
 * Paints the limiter's reduction as a rounded bar and builds a tappable face around that bar, with
 * a shield and, in the text form, a word. The bar keeps its fraction as given and limits it when
 * the width is worked out for painting. The face passes its starting reduction to the bar; later
 * values go through bar() and setFraction(), which schedules the repaint. The tap handling belongs
 * to the pressable base, which receives onTap through its options.
 */
#include "screens/kivo_dj/safety/kivo_limiter_face.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

KivoReductionBar::KivoReductionBar(double fraction, double thickness, QWidget* parent)
    : QWidget(parent), fraction_(fraction), thickness_(thickness) {
    setFixedHeight(int(thickness));
    // Presses on the bar go to the widget under it, so a tap there still counts as a tap on the
    // face.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KivoReductionBar::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

// On an 80 px wide bar, 0.25 gives 20 and 1.3 gives the full 80.
double KivoReductionBar::fillWidth() const { return std::clamp(fraction_, 0.0, 1.0) * width(); }

void KivoReductionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = thickness_ / 2;
    painter.setBrush(QColor::fromRgba(0xFF1F1F1F));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const double fill = fillWidth();
    // At zero the dark track is left bare.
    if (fill <= 0) return;
    painter.setBrush(KivoPalette::amber());
    painter.drawRoundedRect(QRectF(0, 0, fill, height()), radius, radius);
}

namespace {

// The parent serves to pick the language here, since the face itself is not constructed yet when
// its base needs these options.
KivoPressable::Options faceOptions(std::function<void()> onTap, const QWidget* parent) {
    KivoPressable::Options options;
    options.label = pickFor(parent, "Limiter working", "Limitador actuando", "Limitador agindo");
    options.fill = QColor::fromRgba(0xFF111114);
    options.border = KivoPalette::amber();
    options.borderWidth = 2;
    options.radius = 10;
    options.onTap = std::move(onTap);
    return options;
}

}  // namespace

// Delegates so that one content pointer reaches both the base and the constructor body, which lays
// it out.
KivoLimiterFace::KivoLimiterFace(double reduction, std::function<void()> onTap, KivoLimiterForm form, QWidget* parent)
    : KivoLimiterFace(reduction, std::move(onTap), form, new QWidget, parent) {}

KivoLimiterFace::KivoLimiterFace(double reduction, std::function<void()> onTap, KivoLimiterForm form,
                                 QWidget* content, QWidget* parent)
    : KivoPressable(faceOptions(std::move(onTap), parent), content, parent),
      form_(form),
      bar_(new KivoReductionBar(reduction, 4)) {
    bar_->setObjectName(QStringLiteral("kivoLimiterIndicatorBar"));
    // An empty alignment lets the content fill its layout cell, so the bar can use the whole width
    // inside the margins.
    layout()->setAlignment(content, {});
    auto* shield = new LineIcon(LineIconKind::shield, form == KivoLimiterForm::icon ? 24 : 18);
    shield->setColor(KivoPalette::amber());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (form_ == KivoLimiterForm::icon) {
        // The margins leave 48 - 12 - 4 = 32 px of height; a 24 px shield and the 4 px bar leave 4
        // px for the stretch between them.
        setFixedSize(48, 48);
        layout()->setContentsMargins(8, 12, 8, 4);
        column->setSpacing(0);
        column->addWidget(shield, 0, Qt::AlignHCenter);
        column->addStretch();
        column->addWidget(bar_);
        return;
    }
    layout()->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* word = new QLabel(pickFor(this, "PROTECTING", "PROTEGIENDO", "PROTEGENDO"));
    word->setObjectName(QStringLiteral("kivoLimiterWord"));
    row->addWidget(shield);
    row->addWidget(word, 1);
    // This stretch and the one after the bar share the spare height and keep the word and bar
    // vertically centred.
    column->addStretch();
    column->addLayout(row);
    applyTextStyle(word, KivoTextStyles::heavy16(KivoPalette::amber()));
    word->setForegroundRole(QPalette::WindowText);
    column->addWidget(bar_);
    column->addStretch();
}

}  // namespace quorvalen
