/*
 * Draws the record control in one of three looks and turns taps into start or stop calls on the
 * recorder. Each change of the recorder's reading leads to refresh, which rebuilds the label,
 * resizes the view and repaints it. The inner view keeps no state and asks its owner for state and
 * words whenever it measures or paints. A tap runs a coroutine, and busy_ stays set until that has
 * ended, so start and stop calls from one button never overlap.
 */
#include "screens/kivo_dj/recording/set_record_button.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/recording/kivo_set_recorder.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "utils/minutes_and_seconds.h"

namespace quorvalen {

namespace {
const QColor kRecordRed = QColor::fromRgba(0xFFE5333B);
const QColor kIdleGrey = QColor::fromRgba(0xFF8A8A92);
const QColor kSurface = QColor::fromRgba(0xFF1A1A1E);
const QColor kBorder = QColor::fromRgba(0xFF4A4A52);

QFont faceFont(const QFont& base, int pixels, bool bold) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
}  // namespace

QString setRecordingTimeText(std::chrono::microseconds elapsed) {
    return minutesAndSeconds(elapsed, 2);
}

// Paints the look: the dot (or stop square) and the words.
class SetRecordButton::FaceView : public QWidget {
public:
    // Qt leaves the background unpainted here, so the surface beneath shows around the dot and the
    // words.
    explicit FaceView(SetRecordButton& owner) : owner_(owner) { setAttribute(Qt::WA_NoSystemBackground); }

    QSize sizeHint() const override {
        switch (owner_.face_) {
            case Face::words:
                // The 26 pixels on the left hold the dot, which ends at x 16, and a gap. This
                // inset and the 15 pixel bold font must match paintEvent, or the text is cut off.
                return QSize(26 + QFontMetrics(faceFont(font(), 15, true)).horizontalAdvance(owner_.faceText()) + 2, 36);
            case Face::icon: return QSize(32, 32);
            case Face::circle: return QSize(120, 100);
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool recording = owner_.recording();
        const QColor dot = recording ? kRecordRed : kIdleGrey;
        painter.setPen(Qt::NoPen);
        switch (owner_.face_) {
            case Face::words: {
                const qreal y = height() / 2.0;
                painter.setBrush(dot);
                painter.drawEllipse(QPointF(9, y), 7, 7);
                painter.setPen(Qt::white);
                painter.setFont(faceFont(font(), 15, true));
                painter.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, owner_.faceText());
                break;
            }
            case Face::icon:
                painter.setBrush(dot);
                painter.drawEllipse(QRectF(rect()).center(), 9, 9);
                break;
            case Face::circle: {
                painter.setBrush(Qt::white);
                const qreal cx = width() / 2.0;
                // Square and dot share the centre (cx, 27), the square running from y 18 to 36, so
                // the mark does not jump when the state flips.
                if (recording)
                    painter.drawRect(QRectF(cx - 9, 18, 18, 18));
                else
                    painter.drawEllipse(QPointF(cx, 27), 10, 10);
                painter.setPen(Qt::white);
                painter.setFont(faceFont(font(), 18, true));
                painter.drawText(QRectF(0, 44, width(), 28), Qt::AlignCenter, owner_.faceText());
                if (recording) {
                    painter.setFont(faceFont(font(), 14, false));
                    painter.drawText(QRectF(0, 74, width(), 22), Qt::AlignCenter, owner_.timeText());
                }
                break;
            }
        }
    }

private:
    SetRecordButton& owner_;
};

SetRecordButton::SetRecordButton(KivoSetRecorder& recorder, Face face, QWidget* parent)
    : QWidget(parent), recorder_(recorder), face_(face) {
    setObjectName(QStringLiteral("kivoDjRecordSet"));
    view_ = new FaceView(*this);
    KivoPressable::Options options;
    options.key = QStringLiteral("kivoDjRecordSetButton");
    // Taps are dropped, not queued, while an earlier start or stop is still running.
    options.onTap = [this] {
        if (!busy_) toggle();
    };
    if (face_ == Face::circle) {
        options.fill = kRecordRed;
        options.border = kRecordRed.darker(130);
        // Half of the 140 pixel side set in refresh, which makes the square a circle; the two
        // numbers must change together.
        options.radius = 70;
    } else {
        options.fill = kSurface;
        options.border = kBorder;
        options.radius = face_ == Face::icon ? 10 : 12;
    }
    pressable_ = new KivoPressable(options, view_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pressable_);
    // The first refresh comes last because it uses both view_ and pressable_, and it shows a
    // recording that was already running before the button was built.
    connect(&recorder_.reading(), &SetRecordingReading::changed, this, &SetRecordButton::refresh);
    refresh();
}

bool SetRecordButton::recording() const { return recorder_.reading().value().isRecording; }

QString SetRecordButton::timeText() const {
    // An idle reading has no elapsed time and shows as zero.
    return setRecordingTimeText(recorder_.reading().value().elapsed.value_or(std::chrono::microseconds(0)));
}

QString SetRecordButton::statusText() const {
    if (recording()) return pickFor(this, "Recording", "Grabando", "Gravando") + QLatin1Char(' ') + timeText();
    return pickFor(this, "Stopped", "Detenido", "Parado");
}

QString SetRecordButton::faceText() const {
    const bool on = recording();
    switch (face_) {
        case Face::words: return on ? timeText() : pickFor(this, "Record", "Grabar", "Gravar");
        case Face::icon: return {};
        case Face::circle:
            // The circle keeps a word in both states, since the time gets its own line below; the
            // words face swaps its word for the time instead.
            return (on ? pickFor(this, "Stop", "Parar", "Parar") : pickFor(this, "Record", "Grabar", "Gravar")).toUpper();
    }
    return {};
}

void SetRecordButton::refresh() {
    // For example "Record the set: Recording 02:05" after 125 seconds. The icon face draws no
    // text, so this label is what carries its status.
    const QString label = pickFor(this, "Record the set", "Grabar el set", "Gravar o set") + QStringLiteral(": ") + statusText();
    pressable_->setAccessibleName(label);
    pressable_->setText(label);
    pressable_->setToggled(recording());
    // Measured again each time because the words face changes width between "Record" and a time,
    // and the view has a fixed size that would otherwise clip the longer text.
    const QSize hint = view_->sizeHint();
    if (face_ == Face::words) {
        view_->setFixedSize(hint);
        pressable_->setFixedHeight(48);
        pressable_->setMinimumWidth(48);
    } else if (face_ == Face::icon) {
        view_->setFixedSize(hint);
        pressable_->setFixedSize(48, 48);
    } else {
        view_->setFixedSize(hint);
        pressable_->setFixedSize(140, 140);
    }
    view_->update();
}

void SetRecordButton::toggle() {
    busy_ = true;
    // The lambda captures nothing and takes its inputs as parameters: a coroutine copies those
    // into its frame, while captures would die with the closure when toggle returns. The button
    // may be deleted during the wait, hence the QPointer; the recorder is a plain pointer and has
    // to outlive the run.
    auto run = [](QPointer<SetRecordButton> self, KivoSetRecorder* recorder) -> QCoro::Task<void> {
        std::exception_ptr error;
        try {
            // The recorder itself is asked, not the displayed reading, so a tap while a recording
            // is still starting stops it.
            if (recorder->isRecordingOrStarting()) {
                auto stopping = recorder->stop();
                co_await std::move(stopping);
            } else {
                auto starting = recorder->start();
                co_await std::move(starting);
            }
        } catch (...) {
            // Kept until after the cleanup below, so that a failed start or stop also frees the
            // button for the next tap before the error goes on to detach.
            error = std::current_exception();
        }
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
        if (error) std::rethrow_exception(error);
    };
    detach(run(this, &recorder_), "set_record_button");
}

}  // namespace quorvalen
