/*
 * Lays out a master volume fader beside a level meter, with a ceiling caption and a mark at the
 * starting volume. The constructor creates the parts for both arrangements, and place() positions
 * them by hand on each resize, showing the ones that fit the wide or the narrow form. The meter
 * takes its level once, at construction. Fader movements go straight to the onChanged callback
 * given to the fader.
 */
#include "screens/kivo_dj/safety/kivo_master_volume_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// The rounded meter column with its green fill and the ceiling line across the top.
class MasterMeter : public QWidget {
public:
    // The clamp keeps the fill within the column whatever level is read.
    MasterMeter(double level, QWidget* parent) : QWidget(parent), level_(std::clamp(level, 0.0, 1.0)) {
        fill_ = new QWidget(this);
        fill_->setObjectName(QStringLiteral("kivoMasterMeterFill"));
        fill_->setAttribute(Qt::WA_TransparentForMouseEvents);
        line_ = new QWidget(this);
        line_->setObjectName(QStringLiteral("kivoMasterCeilingLine"));
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The fill grows from the bottom: a level of 0.25 in a 200 px column gives 50 px starting at y
    // = 150. The children hold geometry under findable names and do no painting of their own.
    void resizeEvent(QResizeEvent*) override {
        const int filled = int(std::round(level_ * height()));
        fill_->setGeometry(0, height() - filled, width(), filled);
        line_->setGeometry(0, 0, width(), 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF1F1F1F));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setBrush(QColor::fromRgba(0xFF31D37A));
        // Takes its rectangle from the child, so the painted fill and the named widget cannot
        // drift apart. The 2 px ceiling line, by contrast, is written out both here and in
        // resizeEvent(), and the two must be changed together.
        painter.drawRoundedRect(QRectF(fill_->geometry()), 8, 8);
        painter.fillRect(QRectF(0, 0, width(), 2), KivoTextStyles::light());
    }

private:
    double level_;
    QWidget* fill_;
    QWidget* line_;
};

QLabel* markWord(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    applyTextStyle(label, KivoTextStyles::semibold11());
    return label;
}

}  // namespace

KivoMasterVolumeBlock::KivoMasterVolumeBlock(const MasterReading& reading, std::function<void(double)> onChanged,
                                             QWidget* parent)
    : QWidget(parent), reading_(reading) {
    const QString volume = pickFor(parent, "Kivo volume", "Volumen de la kivo", "Volume da kivo");
    title_ = new QLabel(volume, this);
    applyTextStyle(title_, KivoTextStyles::semibold11(QColor::fromRgba(0xFF999999)));
    fader_ = new KivoMasterFader(reading.faderPosition, std::move(onChanged), volume, this);
    meter_ = new MasterMeter(reading.level, this);
    ceiling_ = markWord(pickFor(parent, "ceiling", "techo", "teto"), this);
    ceiling_->setObjectName(QStringLiteral("kivoMasterCeilingLabel"));
    const QString start = pickFor(parent, "start", "inicio", "início");
    startMark_ = new QWidget(this);
    startMark_->setObjectName(QStringLiteral("kivoMasterStartMark"));
    auto* markRow = new QHBoxLayout(startMark_);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(0);
    auto* arrow = new LineIcon(LineIconKind::play, 16);
    arrow->setColor(KivoTextStyles::light());
    markRow->addWidget(arrow);
    // Kept so that place() can hide the arrow beside the word when the separate tick takes over.
    startArrow_ = arrow;
    startWord_ = markWord(start, startMark_);
    markRow->addWidget(startWord_);
    // A second arrow for the narrow form, where the word sits below the fader and the mark must
    // stand alone beside the meter.
    startTick_ = new LineIcon(LineIconKind::play, 16, this);
    static_cast<LineIcon*>(startTick_)->setColor(KivoTextStyles::light());
    startTick_->setObjectName(QStringLiteral("kivoMasterStartTick"));
}

// The 80 px are the fader (48), the meter (16) and an 8 px gap after each; the start word also
// needs its 16 px arrow. With words of 41.2 and 25.5 px both sides come to 42, giving 122.
// Rounding up avoids cutting off a fraction of a pixel.
int KivoMasterVolumeBlock::inlineWidth() const {
    const QFontMetricsF metrics(ceiling_->font());
    const int ceilingWidth = int(std::ceil(metrics.horizontalAdvance(ceiling_->text())));
    const int startWidth = 16 + int(std::ceil(metrics.horizontalAdvance(startWord_->text())));
    return 80 + std::max(ceilingWidth, startWidth);
}

void KivoMasterVolumeBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void KivoMasterVolumeBlock::place() {
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(0, 0, width(), titleHeight);
    const int top = titleHeight + 4;
    const int wordHeight = ceiling_->sizeHint().height();
    const int markWidth = startMark_->sizeHint().width();
    if (isWide()) {
        // A block shorter than its title gives zero here instead of a negative height.
        const int h = std::max(0, height() - top);
        fader_->setGeometry(0, top, 48, h);
        meter_->setGeometry(56, top, 16, h);
        ceiling_->setGeometry(80, top, width() - 80, wordHeight);
        // The cap centre is measured from the bottom, so h - c turns it into a distance from the
        // top, and 8 more comes off for half the 16 px mark. With top 20, h 200 and c 60 the mark
        // starts at 152 and is centred on 160.
        const double c = KivoMasterFader::capCentreFromBottom(h, reading_.initialPosition);
        startMark_->setGeometry(80, top + int(std::round(h - c - 8)), markWidth, 16);
        startTick_->hide();
        startArrow_->show();
        return;
    }
    // Narrow: the ceiling word above, fader, meter and tick centred, the start word below.
    ceiling_->setGeometry(0, top, width(), wordHeight);
    const int rowTop = top + wordHeight + 4;
    // What remains after the title, the ceiling word, the start word and the gaps between them
    // goes to the fader.
    const int h = std::max(0, height() - rowTop - 4 - wordHeight);
    // The row is 96 px wide, so a 120 px block starts it at 12. In a block narrower than 96 it
    // starts at 0 and runs past the right edge.
    const int left = std::max(0, (width() - (48 + 8 + 16 + 8 + 16)) / 2);
    fader_->setGeometry(left, rowTop, 48, h);
    meter_->setGeometry(left + 56, rowTop, 16, h);
    const double c = KivoMasterFader::capCentreFromBottom(h, reading_.initialPosition);
    // Uses the wide form's formula, so the tick lines up with the cap at the initial position in
    // both arrangements.
    startTick_->move(left + 80, rowTop + int(std::round(h - c - 8)));
    startTick_->show();
    startArrow_->hide();
    startMark_->setGeometry(0, rowTop + h + 4, std::min(width(), markWidth), wordHeight);
}

}  // namespace quorvalen
