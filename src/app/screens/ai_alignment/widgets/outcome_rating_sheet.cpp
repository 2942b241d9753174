/*
 * Asks for a rating in a sheet at the bottom edge and hands the answer back through a coroutine.
 * The constructor builds the controls without texts or colours; restyle() fills these in when the
 * palette, parent or language changes. A click on a star goes through choose(), which keeps the
 * number and relights the row, and Skip or Send ends the dialog with an OutcomeRating as its
 * result. While it is open, the sheet moves up by the height of the on-screen keyboard.
 */
#include "screens/ai_alignment/widgets/outcome_rating_sheet.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "l10n/app_localizations.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

// One star of the rating row: filled in the success colour when lit, an outline otherwise.
class StarButton : public QAbstractButton {
public:
    explicit StarButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
    }
    void setLit(bool lit) {
        if (lit == lit_) return;
        lit_ = lit;
        update();
    }
    bool lit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        QPainterPath star;
        const QPointF centre(width() / 2.0, height() / 2.0);
        const double outer = 15, inner = 6.5;
        for (int i = 0; i < 10; ++i) {
            // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The
            // start at -90 degrees points up because y grows downwards: in the 44 x 44 button the
            // first tip is at (22, 7).
            const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const double r = i % 2 == 0 ? outer : inner;
            const QPointF p(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
            if (i == 0) star.moveTo(p);
            else star.lineTo(p);
        }
        star.closeSubpath();
        if (lit_) {
            painter.setPen(QPen(colors.success, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(colors.success);
        } else {
            painter.setPen(QPen(colors.textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(star);
    }

private:
    bool lit_ = false;
};

QString pickOf(const QWidget* w, const char* en, const char* es, const char* pt) { return pickFor(w, en, es, pt); }

}  // namespace

OutcomeRatingSheet::OutcomeRatingSheet(QWidget* parent)
    : ModalDialog(parent),
      title_(new QLabel(this)),
      text_(new QLabel(this)),
      comment_(new QPlainTextEdit(this)),
      skip_(new QPushButton(this)),
      send_(new QPushButton(this)) {
    setObjectName("ai_outcome_sheet");
    setProperty("placeAtBottom", true);
    setScrimAlpha(0);
    setFramePainted(false);
    title_->setObjectName("ai_outcome_title");
    text_->setObjectName("ai_outcome_text");
    for (QLabel* label : {title_, text_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(12);
    column->addWidget(title_);
    column->addWidget(text_);
    auto* stars = new QHBoxLayout;
    stars->setSpacing(4);
    for (int n = 1; n <= 5; ++n) {
        auto* star = new StarButton(this);
        star->setObjectName(QStringLiteral("ai_outcome_star_%1").arg(n));
        // n is captured by value, so each button keeps its own number after the loop ends.
        connect(star, &QAbstractButton::clicked, this, [this, n] { choose(n); });
        starButtons_ << star;
        stars->addWidget(star);
    }
    stars->addStretch(1);
    column->addLayout(stars);
    comment_->setObjectName("ai_outcome_comment");
    // Tab leaves the comment for the next control instead of typing a tab character, which keeps
    // the buttons reachable by keyboard.
    comment_->setTabChangesFocus(true);
    const int line = comment_->fontMetrics().lineSpacing();
    // Room for three lines of the font in use at this point plus 18 pixels: a line spacing of 17
    // gives 69.
    comment_->setFixedHeight(line * 3 + 18);
    column->addWidget(comment_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    skip_->setObjectName("ai_outcome_skip");
    send_->setObjectName("ai_outcome_send");
    skip_->setFlat(true);
    for (QPushButton* b : {skip_, send_}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // Finishes with an empty rating, not without a result: that is how the awaiting function tells
    // Skip from a sheet closed in another way.
    connect(skip_, &QPushButton::clicked, this, [this] { finish(QVariant::fromValue(OutcomeRating{})); });
    connect(send_, &QPushButton::clicked, this, [this] {
        // A comment of spaces or line breaks alone becomes no comment, so a present comment is
        // never empty. Send does not require a star; stars_ is then passed on unset.
        const QString trimmed = comment_->toPlainText().trimmed();
        finish(QVariant::fromValue(
            OutcomeRating{stars_, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)}));
    });
    if (QInputMethod* input = QGuiApplication::inputMethod())
        connect(input, &QInputMethod::keyboardRectangleChanged, this, &OutcomeRatingSheet::followKeyboard);
    // The keyboard may already be open, in which case no change signal would come to set the first
    // inset.
    followKeyboard();
}

QSize OutcomeRatingSheet::sizeHint() const {
    const QSize hint = ModalDialog::sizeHint();
    // At least 560 wide, whatever the base class suggests; the height is left to it.
    return {std::max(hint.width(), 560), hint.height()};
}

void OutcomeRatingSheet::followKeyboard() {
    const QInputMethod* input = QGuiApplication::inputMethod();
    // Rounded up, so a fractional keyboard height does not cover the last pixel row. A hidden
    // keyboard counts as 0 even if its rectangle is not empty.
    const int inset = input && input->isVisible() ? int(std::ceil(input->keyboardRectangle().height())) : 0;
    setProperty("keyboardInset", inset);
    // Keeps the lower edge on top of the keyboard: in a parent 800 high, a sheet of 300 with an
    // inset of 250 goes to y = 250, and back to 500 when the keyboard hides. Without a parent
    // there is nothing to align to.
    if (QWidget* layer = parentWidget()) move(x(), layer->height() - height() - inset);
}

void OutcomeRatingSheet::choose(int stars) {
    stars_ = stars;
    // Lights all stars up to the chosen one: 3 lights indexes 0 to 2 and clears the rest. The cast
    // holds because the constructor puts only StarButton objects in the list; StarButton has no
    // Q_OBJECT, so qobject_cast is not an option.
    for (int i = 0; i < starButtons_.size(); ++i) static_cast<StarButton*>(starButtons_[i])->setLit(i < stars);
}

void OutcomeRatingSheet::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    // A parent change counts as well, because theme and language are looked up through the widget,
    // and a sheet built without a parent gets its surroundings only later.
    if (type == QEvent::PaletteChange || type == QEvent::ParentChange || type == QEvent::LanguageChange) restyle();
    ModalDialog::changeEvent(event);
}

void OutcomeRatingSheet::paintEvent(QPaintEvent*) {
    // The base background with rounded top corners, resting on the bottom edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The box reaches 20 below the widget, as much as the corner radius, so the lower corners and
    // the bottom line fall outside and are cut off. The half pixel on the other sides centres the
    // 1 pixel border on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.background);
    painter.drawRoundedRect(box, 20, 20);
}

void OutcomeRatingSheet::restyle() {
    title_->setText(pickOf(this, "How did it turn out?", "¿Cómo quedó?", "Como ficou?"));
    text_->setText(pickOf(this, "Your rating goes with what was written to the processor.",
                          "Tu valoración se envía con lo que se escribió en el procesador.",
                          "Sua avaliação vai junto com o que foi escrito no processador."));
    for (int n = 1; n <= starButtons_.size(); ++n)
        starButtons_[n - 1]->setToolTip(pickOf(this, "Rating ", "Valoración ", "Avaliação ") + QString::number(n) +
                                        pickOf(this, " of 5", " de 5", " de 5"));
    comment_->setPlaceholderText(pickOf(this, "Something to add? (optional)", "¿Algo que añadir? (opcional)",
                                        "Algo a acrescentar? (opcional)"));
    skip_->setText(pickOf(this, "Skip", "Omitir", "Pular"));
    send_->setText(pickOf(this, "Send", "Enviar", "Enviar"));
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(text_, AppTypography::bodySmall(colors.textSecondary));
    comment_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 10px; padding: 6px; font-size: 14px; }")
                                .arg(colors.background.name(), colors.textPrimary.name(), colors.inputBorder.name()));
    skip_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                        "padding: 0 16px; font-size: 14px; font-weight: 600; }")
                             .arg(colors.accent.name()));
    send_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                        "padding: 0 22px; font-size: 14px; font-weight: 700; }")
                             .arg(colors.onButtonFill.name(), colors.buttonFill.name()));
    // Changing the palette inside a palette change sends the event once more; that second pass
    // sets an equal palette, which Qt ignores, so it ends there.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    setPalette(palette);
}

QCoro::Task<std::optional<OutcomeRating>> showOutcomeRatingSheet(QWidget* context) {
    auto opening = ModalDialog::open(context, new OutcomeRatingSheet, QStringLiteral("ai_outcome_rating"));
    // Suspends until the dialog ends. The task is moved because it is awaited just once.
    const std::optional<QVariant> answer = co_await std::move(opening);
    // No answer, or one of another type, counts as closed without a rating; an empty OutcomeRating
    // from Skip passes through as a value.
    if (!answer || !answer->canConvert<OutcomeRating>()) co_return std::nullopt;
    co_return answer->value<OutcomeRating>();
}

}  // namespace quorvalen
