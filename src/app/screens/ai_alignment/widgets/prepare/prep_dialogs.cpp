/*
 * Builds the modal questions of the preparation and the transparent hold that covers its writes. A
 * concrete dialog fills the base's column from top to bottom with a sign or sketch, a title and
 * its buttons, and calls applyLook() last, because that walks the titles and buttons registered so
 * far. A click on a button passes its stored answer to finish(), and whoever opened the dialog
 * receives it as a QVariant. Colours are applied apart from construction, so a palette or parent
 * change can restyle the same widgets.
 */
#include "screens/ai_alignment/widgets/prepare/prep_dialogs.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/ai_alignment/widgets/prepare/equalizer_sketch.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {

// A 64 pixel circle with a 30 pixel icon in the warning colour.
class DialogSign : public QWidget {
public:
    DialogSign(LineIconKind icon, const QString& key, QWidget* parent = nullptr) : QWidget(parent), icon_(icon) {
        setObjectName(key);
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor warning = QuorvalenTheme::of(this).warning;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlphaF(warning, 140 / 255.0), 1.5));
        painter.setBrush(withAlphaF(warning, 30 / 255.0));
        // Pulled in by 1 pixel so that the 1.5 wide outline is not cut off at the widget's edge.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The icon is centred: 17 + 30 + 17 = 64.
        paintLineIcon(painter, icon_, QRectF(17, 17, 30, 30), warning);
    }

private:
    LineIconKind icon_;
};

}  // namespace

PrepDialog::PrepDialog(const QString& key, QWidget* parent) : ModalDialog(parent), column_(new QVBoxLayout(this)) {
    setObjectName(key);
    setFixedWidth(kWidth);
    setFramePainted(false);
    column_->setContentsMargins(22, 22, 22, 16);
    column_->setSpacing(12);
}

// The titles wrap, so the height depends on the width. It is asked for at the fixed kWidth, as the
// plain size hint could assume another width and give a height that doesn't fit the wrapped text.
QSize PrepDialog::sizeHint() const {
    const int height = column_->hasHeightForWidth() ? column_->heightForWidth(kWidth) : column_->sizeHint().height();
    return {kWidth, height};
}

QLabel* PrepDialog::addTitle(const QString& text) {
    auto* title = new QLabel(text, this);
    title->setObjectName(objectName() + QStringLiteral("_title"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    title->setTextFormat(Qt::PlainText);
    column_->addWidget(title);
    titles_ << title;
    return title;
}

// The answer is copied into the click handler, so it can be any QVariant the opener knows how to
// read. The button is remembered with its kind because its colours come later, from applyLook().
QPushButton* PrepDialog::addButton(const QString& key, const QString& label, QVariant answer, ButtonKind kind) {
    auto* button = new QPushButton(label, this);
    button->setObjectName(key);
    button->setMinimumHeight(48);
    connect(button, &QPushButton::clicked, this, [this, answer] {
        if (isTopmost()) finish(answer);
    });
    column_->addWidget(button);
    buttons_ << qMakePair(button, kind);
    return button;
}

void PrepDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void PrepDialog::applyLook() {
    // Without theme data there is nothing to style with. The constructors may run into this before
    // the dialog has a parent; the ParentChange event then brings applyLook() here again.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (QLabel* title : titles_) applyTextStyle(title, AppTypography::cardTitle(colors.textPrimary));
    for (const auto& [button, kind] : buttons_) {
        if (kind == ButtonKind::primary) {
            styleFilledButton(button, colors.buttonFill, colors.onButtonFill);
            // The icon is drawn in the theme's colour, so it has to be made anew at each
            // restyling.
            button->setIcon(lineIcon(LineIconKind::restart, colors.onButtonFill, 18));
            continue;
        }
        styleTextButton(button, kind == ButtonKind::quiet ? colors.textSecondary : colors.accent);
    }
}

void PrepDialog::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlphaF(colors.warning, 77 / 255.0), 1));
    painter.setBrush(colors.surfaceRaised);
    // Half a pixel inwards puts the 1 pixel border on whole pixels instead of across the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius(), cornerRadius());
}

ZeroingConfirmation::ZeroingConfirmation(QWidget* parent) : PrepDialog("ai_prep_confirm", parent) {
    column()->addWidget(new DialogSign(LineIconKind::restart, "ai_prep_confirm_sign", this), 0, Qt::AlignHCenter);
    addTitle(pickFor(this, "The channel settings will be erased.", "Se borrarán los ajustes de los canales.",
                     "As configurações dos canais serão apagadas."));
    addButton("ai_prep_confirm_zero", pickFor(this, "Zero", "Poner a cero", "Zerar"), true, ButtonKind::primary);
    addButton("ai_prep_confirm_keep", pickFor(this, "Cancel", "Cancelar", "Cancelar"), false, ButtonKind::text);
    applyLook();
}

EqualizerQuestion::EqualizerQuestion(std::optional<std::vector<int>> gains, QWidget* parent)
    : PrepDialog("ai_prep_equalizer_question", parent) {
    setDismissOnTapOutside(false);
    setDismissOnBack(false);
    // Bands given means a curve to show; none means the reading failed, and a sign takes the
    // sketch's place. sketch_ then stays null, which applyLook() has to allow for. The gains are
    // kept because every restyling hands them to the sketch again.
    if (gains) {
        gains_ = *gains;
        sketch_ = new EqualizerSketch(this);
        sketch_->setObjectName("ai_prep_equalizer_curve");
        sketch_->setFixedHeight(84);
        column()->addWidget(sketch_);
        addTitle(pickFor(this, "The input equalizer is not flat.", "El ecualizador de entrada no está plano.",
                         "O equalizador de entrada não está plano."));
    } else {
        column()->addWidget(new DialogSign(LineIconKind::syncProblem, "ai_prep_equalizer_unread", this), 0,
                            Qt::AlignHCenter);
        addTitle(pickFor(this, "Could not check the input equalizer.", "No se pudo comprobar el ecualizador de entrada.",
                         "Não foi possível verificar o equalizador de entrada."));
    }
    addButton("ai_prep_equalizer_zero",
              pickFor(this, "Zero the equalizer too", "Poner también el ecualizador a cero", "Zerar o equalizador também"),
              int(EqualizerAnswer::zeroToo), ButtonKind::primary);
    addButton("ai_prep_equalizer_keep", pickFor(this, "Continue anyway", "Continuar de todos modos", "Continuar assim mesmo"),
              int(EqualizerAnswer::keepIt), ButtonKind::quiet);
    // Called from this constructor's body, the virtual call already reaches this class's version,
    // so the sketch gets its inputs too. It must come after sketch_ and gains_ are set.
    applyLook();
}

void EqualizerQuestion::applyLook() {
    PrepDialog::applyLook();
    if (!sketch_ || !findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    sketch_->setInputs(gains_, colors.warning, colors.dim, colors.divider);
}

// It has no buttons and ignores taps and back, so it goes away through code: the card dismisses it
// in releaseZeroing().
ZeroingHold::ZeroingHold(QWidget* parent) : ModalDialog(parent) {
    setObjectName("ai_prep_hold");
    setFramePainted(false);
    setScrimAlpha(0);
    setDismissOnTapOutside(false);
    setDismissOnBack(false);
    setAccessibleName(pickFor(this, "Zero the channels", "Poner los canales a cero", "Zerar os canais"));
    setAccessibleDescription(QStringLiteral("live"));
}

}  // namespace quorvalen
