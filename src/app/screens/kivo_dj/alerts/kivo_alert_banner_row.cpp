/*
 * Builds and lays out one alert banner, whose kind decides which buttons it gets. The content sits
 * in a grid on an inner widget, and resizeEvent() fits that widget to the row and picks one of two
 * arrangements by width. heightForWidth() works out the height by hand from the same margins,
 * spacings and button sizes that the constructor sets, so the two must be changed together.
 */
#include "screens/kivo_dj/alerts/kivo_alert_banner_row.h"

#include <QAccessible>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

namespace {
const QColor kInk = QColor::fromRgba(0xFF0A0A0C);
}

// The words are looked up through the parent, so they are fixed in the language that holds at
// construction. body_ is declared before grid_ in the class, which lets the grid be built on it in
// this list.
KivoAlertBannerRow::KivoAlertBannerRow(KivoAlertKind kind, std::function<void()> onChooseOutput,
                                       std::function<void()> onPlayAgain, std::function<void()> onDismiss,
                                       QWidget* parent)
    : QWidget(parent), kind_(kind), body_(new QWidget(this)), grid_(new QGridLayout(body_)), text_(new QLabel(KivoAlertKinds::text(kind, parent))) {
    setObjectName(KivoAlertBanners::bannerKey(kind));
    setAccessibleName(text_->text());
    grid_->setContentsMargins(8, 4, 8, 4);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);
    auto* icon = new LineIcon(KivoAlertKinds::icon(kind), 32);
    icon->setColor(kInk);
    applyTextStyle(text_, KivoTextStyles::heavy18(kInk));
    text_->setWordWrap(true);
    text_->setMinimumWidth(0);
    // An ignored width keeps a long text from setting the width of the row; it wraps instead, and
    // its height follows the width it is given.
    QSizePolicy textPolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    textPolicy.setHeightForWidth(true);
    text_->setSizePolicy(textPolicy);
    // Spanning both grid rows keeps the icon centred whether the action is beside the text or
    // under it.
    grid_->addWidget(icon, 0, 0, 2, 1, Qt::AlignVCenter);
    grid_->addWidget(text_, 0, 1, 2, 1, Qt::AlignVCenter);
    grid_->setColumnStretch(1, 1);

    std::function<void()> act;
    QString actionText;
    if (KivoAlertKinds::isDrop(kind)) {
        act = std::move(onChooseOutput);
        actionText = pickFor(parent, "CHOOSE OUTPUT", "ELEGIR SALIDA", "ESCOLHER SAÍDA");
    } else if (kind == KivoAlertKind::interrupted) {
        act = std::move(onPlayAgain);
        actionText = pickFor(parent, "PLAY AGAIN", "VOLVER A TOCAR", "VOLTAR A TOCAR");
    }
    // Without a callback there is no button: action_ stays null, and the row is then never
    // stacked.
    if (act && !actionText.isEmpty()) {
        auto* words = new QLabel(actionText);
        applyTextStyle(words, KivoTextStyles::heavy16(KivoPalette::amber()));
        words->setContentsMargins(4, 0, 4, 0);
        KivoPressable::Options options;
        options.label = actionText;
        options.key = KivoAlertBanners::actionKey(kind);
        options.fill = kInk;
        options.border = kInk;
        options.onTap = std::move(act);
        action_ = new KivoPressable(options, words);
        action_->setFixedHeight(48);
        words->setForegroundRole(QPalette::WindowText);
    }
    // An interruption gets no close button. heightForWidth() tests the same condition when it
    // takes off the button's width.
    if (kind != KivoAlertKind::interrupted) {
        auto* cross = new LineIcon(LineIconKind::close, 24);
        cross->setColor(kInk);
        KivoPressable::Options options;
        options.label = pickFor(parent, "Close the notice", "Cerrar el aviso", "Fechar o aviso");
        options.key = KivoAlertBanners::dismissKey(kind);
        options.fill = Qt::transparent;
        options.border = Qt::transparent;
        options.onTap = std::move(onDismiss);
        auto* close = new KivoPressable(options, cross);
        close->setToolTip(options.label);
        close->setFixedSize(48, 48);
        // Column 2 is left for the action in the side-by-side arrangement.
        grid_->addWidget(close, 0, 3, 2, 1, Qt::AlignVCenter);
    }
    arrange(false);
    // Screen readers announce a new alert.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void KivoAlertBannerRow::arrange(bool stacked) {
    stacked_ = stacked;
    if (!action_) return;
    // Both widgets leave the grid first, so that neither ends up holding its old cell as well as
    // the new one.
    grid_->removeWidget(action_);
    grid_->removeWidget(text_);
    // Beside the action the text is centred on the row; above it, the text takes the first line.
    if (stacked) {
        grid_->addWidget(text_, 0, 1);
        grid_->addWidget(action_, 1, 1, Qt::AlignLeft);
    } else {
        grid_->addWidget(text_, 0, 1, 2, 1, Qt::AlignVCenter);
        grid_->addWidget(action_, 0, 2, 2, 1, Qt::AlignVCenter);
    }
}

void KivoAlertBannerRow::arrangeFor(int width) {
    // The limit itself is not stacked: with an action, 519 px stacks and 520 px does not.
    const bool stacked = action_ && width < kStackBelow;
    if (stacked != stacked_) arrange(stacked);
}

void KivoAlertBannerRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The arrangement is chosen before the inner widget gets its size, so the grid lays out the
    // right cells. No layout manages body_, so its geometry has to be set here.
    arrangeFor(width());
    body_->setGeometry(rect());
}

// Takes the fixed parts off the width, then asks the text for its height. A dismissible banner
// with an action at 400 px is stacked: 400 - 56 - 56 leaves 288 for the text; if that needs 44,
// the row is 4 + 44 + 4 + 48 + 4 = 104. Unstacked, the same 44 is raised to the button's 48, which
// gives 56.
int KivoAlertBannerRow::heightForWidth(int width) const {
    const bool stacked = action_ && width < kStackBelow;
    int textWidth = width - 16 - 32 - 8;
    if (kind_ != KivoAlertKind::interrupted) textWidth -= 48 + 8;
    if (action_ && !stacked) textWidth -= action_->sizeHint().width() + 8;
    const int text = text_->heightForWidth(std::max(1, textWidth));
    const int body = stacked ? text + 4 + 48 : std::max(text, 48);
    return 4 + body + 4;
}

QSize KivoAlertBannerRow::sizeHint() const {
    // At least kStackBelow wide, so the preferred size is one with the action beside the text.
    const int width = std::max(kStackBelow, body_->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize KivoAlertBannerRow::minimumSizeHint() const { return {body_->minimumSizeHint().width(), 4 + 48 + 4}; }

void KivoAlertBannerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KivoPalette::amber());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace quorvalen
