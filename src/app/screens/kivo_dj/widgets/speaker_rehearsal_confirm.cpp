/*
 * Dims the parent widget and shows a card that asks for a deliberate slide before going on. The
 * slider turns mouse movement into distances and passes them to the owner, which keeps the
 * progress from 0 to 1; the slider reads it back to paint the knob. Releasing far enough along
 * sets done_ and runs the confirm callback, while a shorter slide returns to the start. The
 * keyboard takes the same path through dragEnd(). Confirming and cancelling just run callbacks, so
 * closing the widget is left to them.
 */
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kCard = QColor::fromRgba(0xFF1A1A1E);
const QColor kAccent = QColor::fromRgba(0xFFFFB020);

}  // namespace

// The track and knob; catches horizontal drags anywhere on it.
class SpeakerRehearsalConfirm::Slider : public QWidget {
public:
    explicit Slider(SpeakerRehearsalConfirm& owner) : owner_(owner) {
        setObjectName(QStringLiteral("speakerRehearsalSlide"));
        setFixedHeight(kKnob);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::OpenHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // A plain field: whoever changes it must also call update(), as applyTexts() does.
    QString text;

protected:
    // The keyboard's way: Enter, Return or Space on the focused slider confirms as a full slide.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // Repeats of a held key are swallowed without confirming, so a key already down
                // when the slider gets focus does not confirm by itself.
                if (!event->isAutoRepeat()) owner_.confirmByKey();
                event->accept();
                return;
            default:
                QWidget::keyPressEvent(event);
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        // The border colour and width depend on focus, so each change of focus repaints.
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }
    // A press anywhere starts a drag without moving the knob; only later movement counts, measured
    // from here.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dragging_ = true;
        lastX_ = event->position().x();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return;
        const double x = event->position().x();
        owner_.dragUpdate(x - lastX_);
        // Moves on even when the owner clamps the progress, so after overshooting the end the knob
        // answers at once on the way back. With a travel of 200 at progress 1, moving 50 further
        // and then 20 back gives 0.9.
        lastX_ = x;
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragging_ || event->button() != Qt::LeftButton) return;
        // Cleared before dragEnd(): should the confirm callback hide this widget, hideEvent()
        // finds no drag left to cancel.
        dragging_ = false;
        owner_.dragEnd();
    }
    void hideEvent(QHideEvent*) override {
        // A hidden slider may never get its release, so the drag ends here. std::exchange clears
        // the flag as it tests it, and a late release is then ignored.
        if (std::exchange(dragging_, false)) owner_.dragCancel();
    }
    bool event(QEvent* event) override {
        // The type test must stay first: the exchange would otherwise clear the flag on every
        // event and stop any drag. KivoTouchLockGate sends this same event to widgets held when it
        // locks.
        if (event->type() == QEvent::TouchCancel && std::exchange(dragging_, false)) owner_.dragCancel();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres a 1 pixel outline on whole pixels.
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = track.height() / 2;
        painter.setPen(hasFocus() ? QPen(kAccent, 2) : QPen(QColor::fromRgba(0xFF3A3A40), 1));
        painter.setBrush(QColor::fromRgba(0xFF26262C));
        painter.drawRoundedRect(track, radius, radius);
        // A travel of 200 at progress 0.25 puts the knob's left edge at 50. A slider narrower than
        // the knob has negative travel, taken as 0, so the knob stays at the left.
        const qreal knobLeft = std::max(0, owner_.travel()) * owner_.progress();
        if (knobLeft > 0) {
            QColor trail = kAccent;
            trail.setAlphaF(0.28);
            painter.setPen(Qt::NoPen);
            painter.setBrush(trail);
            // The trail runs to the knob's right edge, so its rounded end lies beneath the knob.
            painter.drawRoundedRect(QRectF(0, 0, knobLeft + kKnob, height()), radius, radius);
        }
        painter.setPen(QColor::fromRgba(0xFFC8C8D0));
        painter.setFont(KivoTextStyles::semibold12().font(font()));
        // Leaves room for the knob at rest. The knob is painted after the text and covers it as it
        // moves.
        const QRectF textBox = QRectF(rect()).adjusted(kKnob + 8, 0, -8, 0);
        painter.drawText(textBox, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width())));
        const QRectF knob(knobLeft, 0, kKnob, kKnob);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAccent);
        painter.drawEllipse(knob);
        paintLineIcon(painter, LineIconKind::arrowForward, knob.adjusted(12, 12, -12, -12), QColor::fromRgba(0xFF141416));
    }

private:
    SpeakerRehearsalConfirm& owner_;
    bool dragging_ = false;
    double lastX_ = 0;
};

SpeakerRehearsalConfirm::SpeakerRehearsalConfirm(std::function<void()> onConfirm, std::function<void()> onCancel,
                                                 QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("speakerRehearsalConfirm"));
    setAttribute(Qt::WA_NoSystemBackground);

    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("speakerRehearsalCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border and fill to the card; without a selector the labels and
    // button inside would get them too.
    card->setStyleSheet(QStringLiteral("#speakerRehearsalCard { background: %1; border: 1px solid #3A3A40; "
                                       "border-radius: 16px; }")
                            .arg(kCard.name()));
    card->setMaximumWidth(360);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);

    auto* warning = new LineIcon(LineIconKind::phone, 32);
    warning->setColor(kAccent);
    column->addWidget(warning, 0, Qt::AlignHCenter);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("speakerRehearsalTitle"));
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter);
    applyTextStyle(title_, KivoTextStyles::bold18());
    column->addWidget(title_);
    explanation_ = new QLabel;
    explanation_->setObjectName(QStringLiteral("speakerRehearsalExplanation"));
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignHCenter);
    applyTextStyle(explanation_, KivoTextStyles::style(500, QColor::fromRgba(0xFFC8C8D0), 14));
    column->addWidget(explanation_);
    column->addSpacing(4);
    slider_ = new Slider(*this);
    column->addWidget(slider_);
    cancel_ = new QPushButton;
    cancel_->setObjectName(QStringLiteral("speakerRehearsalCancel"));
    cancel_->setFlat(true);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setMinimumHeight(48);
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 700; font-size: 15px; border: none;"
                                          " padding: 0 16px; } QPushButton:focus { text-decoration: underline; }"));
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    column->addWidget(cancel_, 0, Qt::AlignHCenter);

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_NoSystemBackground);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(16, 16, 16, 16);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The large stretch gives the card nearly the whole row on a narrow screen, about 100 parts in
    // 102. On a wide one it stops at 360 and the side stretches share the rest, which centres it.
    row->addWidget(card, 100);
    row->addStretch(1);
    centring->addStretch(1);
    centring->addLayout(row);
    centring->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("speakerRehearsalScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows to fill the viewport, so its stretches can centre the card; when the card
    // is taller than the viewport, it scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 4px 2px 4px 0; border: none; }"
        "QScrollBar::handle:vertical { background: #5A5A62; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    scroll->setWidget(content);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);

    if (parent) {
        // The overlay is in no layout of the parent, so it copies the parent's size now and again
        // in eventFilter() on each resize.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Writes to the labels, slider and button, so it has to follow their creation.
    applyTexts();
    raise();
    // Lets Enter or Space confirm without a click on the slider first.
    slider_->setFocus();
}

int SpeakerRehearsalConfirm::travel() const { return slider_->width() - kKnob; }

void SpeakerRehearsalConfirm::setProgress(double progress) {
    progress_ = progress;
    slider_->update();
}

void SpeakerRehearsalConfirm::dragUpdate(double deltaX) {
    // Zero travel would divide by zero and negative travel would reverse the drag. After
    // confirming, the knob stays put.
    if (done_ || travel() <= 0) return;
    setProgress(std::clamp(progress_ + deltaX / travel(), 0.0, 1.0));
}

void SpeakerRehearsalConfirm::dragEnd() {
    if (done_) return;
    if (progress_ >= kConfirmAt) {
        // Set before the callback, so that another release or key press arriving while it runs
        // cannot confirm a second time.
        done_ = true;
        if (onConfirm_) onConfirm_();
        return;
    }
    setProgress(0);
}

void SpeakerRehearsalConfirm::dragCancel() { setProgress(0); }

void SpeakerRehearsalConfirm::confirmByKey() {
    if (done_) return;
    // Fills the track first, so dragEnd() judges a complete slide and the knob is shown at the
    // end.
    setProgress(1);
    dragEnd();
}

void SpeakerRehearsalConfirm::applyTexts() {
    const AppLocalizations& t = kivoTextsOf(this);
    title_->setText(t.pick("It will play on the phone's speaker", "Va a sonar en el altavoz del celular",
                           "Vai tocar no alto-falante do celular"));
    explanation_->setText(t.pick("The sound comes out of the device speaker, not the sound system.",
                                 "El sonido sale por el altavoz del dispositivo, no por el equipo de sonido.",
                                 "O som sai pelo alto-falante do aparelho, não pelo paredão."));
    slider_->text = t.pick("Slide to confirm", "Desliza para confirmar", "Deslize para confirmar");
    slider_->setAccessibleName(slider_->text);
    slider_->setAccessibleDescription(t.pick("Or press Enter", "O pulsa Intro", "Ou pressione Enter"));
    slider_->update();
    cancel_->setText(t.pick("Cancel", "Cancelar", "Cancelar"));
}

bool SpeakerRehearsalConfirm::eventFilter(QObject* watched, QEvent* event) {
    // The base class result is returned either way, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void SpeakerRehearsalConfirm::changeEvent(QEvent* event) {
    // Moving to another parent can change which language applies, so it refreshes the texts just
    // as a language change does.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) applyTexts();
    QWidget::changeEvent(event);
}

void SpeakerRehearsalConfirm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Alpha 170 of 255 is about two thirds black, leaving the parent visible behind the card.
    painter.fillRect(rect(), QColor(0, 0, 0, 170));
}

}  // namespace quorvalen
