/*
 * Turns a zeroing report into a centred column of warning chips, built once in the constructor.
 * Each part of the report adds a chip only if it has something to say, so an empty report gives an
 * empty column, and a changed report needs a new note.
 */
#include "screens/ai_alignment/widgets/prepare/zeroing_report_note.h"

#include <QStringList>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"

namespace quorvalen {

ZeroingReportNote::ZeroingReportNote(const ZeroingReport& report, QWidget* parent) : QWidget(parent) {
    setObjectName("ai_prep_report");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Adding the chip to the layout makes this widget its parent, which then deletes it.
    auto chip = [&](const QString& text, const char* key) {
        column->addWidget(new InfoChip(LineIconKind::warning, text, InfoChipTone::warning, key), 0, Qt::AlignHCenter);
    };
    if (report.error) chip(*report.error, "ai_prep_error");
    // With 2 unconfirmed of 8 zeroable channels the English text starts "2 of 8".
    if (report.unconfirmedChannels > 0) {
        chip(QString::number(report.unconfirmedChannels) + pickFor(this, " of ", " de ", " de ") +
                 QString::number(report.zeroableChannels) +
                 pickFor(this, " channels did not confirm zeroing", " canales no confirmaron la puesta a cero",
                         " canais não confirmaram a zeragem"),
             "ai_prep_unconfirmed");
    }
    if (!report.outOfRangeChannels.empty()) {
        QStringList names;
        // Channels count from 0 in the report and from 1 on screen: 0 and 3 read "Ch 1, Ch 4".
        for (int channel : report.outOfRangeChannels) names << QStringLiteral("Ch ") + QString::number(channel + 1);
        chip(pickFor(this, "This device does not have channels ", "Este equipo no tiene los canales ",
                     "Este aparelho não tem os canais ") +
                 names.join(QStringLiteral(", ")) +
                 pickFor(this, ". They were left out — check the way declaration.",
                         ". Se dejaron fuera: revisa la declaración de las vías.",
                         ". Ficaram de fora — confira a declaração das vias."),
             "ai_prep_out_of_range");
    }
}

}  // namespace quorvalen
