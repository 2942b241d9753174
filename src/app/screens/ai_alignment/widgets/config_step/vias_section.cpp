/*
 * Shows a row of count buttons above two widgets supplied by the caller. A tap does not change the
 * selection; it sends the wanted count to chooseCount_. The owner answers by calling setVias with
 * its list, whose length alone decides which button is marked.
 */
#include "screens/ai_alignment/widgets/config_step/vias_section.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "theme/app_theme.h"

namespace quorvalen {

namespace {
constexpr int kSegmentHeight = 40;
}

ViasSection::ViasSection(QWidget* takeOver, QWidget* editor, std::function<void(int)> chooseCount, QWidget* parent)
    : ThemedSection(parent), chooseCount_(std::move(chooseCount)) {
    setObjectName("ai_config_vias_section");
    auto* header = new SectionHeader(pickFor(this, "How many ways does your system have?", "¿Cuántas vías tiene tu sistema?",
                                             "Quantas vias tem o seu sistema?"));
    auto* segments = new QWidget;
    segments->setObjectName("ai_config_via_count");
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int count = 2; count <= 5; ++count) {
        auto* segment = new QPushButton(QString::number(count));
        segment->setObjectName(QStringLiteral("ai_config_via_count_%1").arg(count));
        segment->setCheckable(true);
        // Qt does not let the checked button of an exclusive set be unchecked, which the click
        // handler below relies on.
        segment->setAutoExclusive(false);
        segment->setFixedHeight(kSegmentHeight);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, segment, count] {
            // The mark follows the list the step hands back, not the tap.
            segment->setChecked(!segment->isChecked());
            // A checkable button has already toggled when clicked arrives, and the flip back
            // restores its mark. With 2 marked, a tap on 3 leaves 3 unmarked and asks for 3. A tap
            // on the marked button ends marked again and asks for nothing.
            if (!segment->isChecked()) chooseCount_(count);
        });
        row->addWidget(segment, 1);
        segments_ << segment;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(header);
    column->addWidget(segments);
    column->addWidget(takeOver);
    column->addWidget(editor);
}

void ViasSection::setVias(const QList<AiViaConfig>& vias) {
    // Index i stands for i + 2 ways, so three ways mark index 1. A list shorter than 2 or longer
    // than 5 marks none.
    for (int i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(vias.size() == i + 2);
}

// Null for a count outside 2 to 5, as value() returns a default for an index out of range.
QAbstractButton* ViasSection::countSegment(int count) const { return segments_.value(count - 2); }

void ViasSection::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (int i = 0; i < segments_.size(); ++i) {
        // Only the outer ends are rounded, so the buttons read as one joined bar.
        const QString corners = i == 0 ? QStringLiteral("border-top-left-radius: 10px; border-bottom-left-radius: 10px;")
                                : i == segments_.size() - 1
                                    ? QStringLiteral("border-top-right-radius: 10px; border-bottom-right-radius: 10px;")
                                    : QString();
        // The tint is written as HexArgb below because the plain colour name would drop its alpha.
        QColor tint = colors.accent;
        tint.setAlphaF(0.16);
        segments_[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; %3 font-weight: 600; }"
                           "QPushButton:checked { background: %4; color: %5; border-color: %5; }")
                .arg(colors.textPrimary.name(), colors.border.name(), corners, tint.name(QColor::HexArgb),
                     colors.accent.name()));
    }
}

}  // namespace quorvalen
