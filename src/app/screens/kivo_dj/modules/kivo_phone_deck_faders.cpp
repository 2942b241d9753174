/*
 * Lays out a title and, for each deck given, a letter and a fader in one row, and keeps the faders
 * at the newest mixer reading. How a reading becomes a fader is known only to the caller's
 * builder, so the constructor and follow() both go through it. The reading is held by reference
 * and must outlive the widget, because the destructor removes the listener from it.
 */
#include "screens/kivo_dj/modules/kivo_phone_deck_faders.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <memory>

#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"

namespace quorvalen {

namespace {
const QColor kGrey = QColor::fromRgba(0xFF999999);
constexpr int kTitleWidth = 56;
}  // namespace

KivoPhoneDeckFaders::KivoPhoneDeckFaders(ListenableValue<MixerReading>& reading, Title title,
                                         std::vector<DeckId> decks, FaderBuilder fader, QWidget* parent)
    : QWidget(parent), reading_(reading), title_(std::move(title)), fader_(std::move(fader)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    titleLabel_ = new QLabel(this);
    titleLabel_->setFixedWidth(kTitleWidth);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kGrey.name()));
    row->addWidget(titleLabel_);
    for (DeckId deck : decks) {
        auto* letter = new QLabel(kivoDeckLetter(deck), this);
        letter->setFixedWidth(20);
        letter->setAlignment(Qt::AlignCenter);
        letter->setFont(KivoTextStyles::heavy14().font(letter->font()));
        letter->setStyleSheet(QStringLiteral("color: %1;").arg(KivoPalette::deck(deck).name()));
        row->addWidget(letter);
        KivoMixerFader* made = fader_(this, reading_.value(), deck);
        row->addWidget(made, 1);
        faders_.emplace_back(deck, made);
    }
    showTitle();
    // Registered once the faders exist, since follow() walks them.
    listener_ = reading_.addListener([this] { follow(); });
}

KivoPhoneDeckFaders::~KivoPhoneDeckFaders() { reading_.removeListener(listener_); }

// The faders stay (a drag in progress keeps its finger); each takes the value and the label a fresh
// one would show.
void KivoPhoneDeckFaders::follow() {
    for (auto& [deck, shown] : faders_) {
        // Built only to be read: the unique_ptr deletes it at the end of the pass, which also
        // takes it off this widget's list of children.
        std::unique_ptr<KivoMixerFader> fresh(fader_(this, reading_.value(), deck));
        shown->setValue(fresh->value());
        shown->setAccessibleName(fresh->accessibleName());
    }
}

void KivoPhoneDeckFaders::showTitle() {
    const QString text = title_(kivoTextsOf(this));
    QFont font = KivoTextStyles::semibold11(kGrey).font(titleLabel_->font());
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // Shrinks in proportion from 11 px: a text 80 px wide gives int(11 * 56 / 80) = 7. The size
    // never goes below 6.
    if (width > kTitleWidth) font.setPixelSize(std::max(6, int(11 * kTitleWidth / width)));
    titleLabel_->setFont(font);
    titleLabel_->setText(text);
}

void KivoPhoneDeckFaders::changeEvent(QEvent* event) {
    // The texts are looked up from this widget, so a new parent can bring another language too;
    // follow() then renews the faders' accessible names.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        showTitle();
        follow();
    }
    QWidget::changeEvent(event);
}

}  // namespace quorvalen
