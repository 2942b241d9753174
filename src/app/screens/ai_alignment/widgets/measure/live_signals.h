#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/curve_settling.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;
class SettlingSignal;

// The settling sign beside "Steady — good to capture" or "Stabilizing…".
class SettlingLine : public QWidget {
    Q_OBJECT
public:
    // A new text's width is eased in over this time.
    static constexpr Millis kWidthChange{520};

    explicit SettlingLine(Scheduler& scheduler, QWidget* parent = nullptr);
    void setSteady(bool steady);
    QString text() const;
    // The width the text is given now (its own width once the easing ends).
    int textWidth() const;
    SettlingSignal* signal() const { return signal_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    void followWidth();

    SettlingSignal* signal_;
    QLabel* text_;
    FrameAnimation* widthEase_;
    int fromWidth_ = 0;
    int toWidth_ = 0;
    bool steady_ = false;
};

// A pill bar of the settling progress: success when settled, warning at the frame ceiling, else accent.
class SettlingBar : public QWidget {
    Q_OBJECT
public:
    explicit SettlingBar(QWidget* parent = nullptr);
    void setSettling(const CurveSettling& settling);
    const CurveSettling& settling() const { return settling_; }
    QColor barColor() const;
    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CurveSettling settling_;
};

// Three marks for the delay readings: done, in progress (a spinner) and still to come.
class DelayReadingMarks : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMarks = 3;

    explicit DelayReadingMarks(Scheduler& scheduler, QWidget* parent = nullptr);
    void setReadings(const QList<std::optional<double>>& readings);
    // "12.30 ms" for a reading of 0.0123 s, "—" for a failed one.
    static QString readingText(const std::optional<double>& seconds);

private:
    Scheduler& scheduler_;
    QList<std::optional<double>> readings_;
    bool built_ = false;
};

// The one-line result of the final inversion: the ways inverted, or undone.
class FinalInversionSign : public QWidget {
    Q_OBJECT
public:
    FinalInversionSign(bool inPlace, const QString& viaLabels, QWidget* parent = nullptr);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    bool inPlace_;
    QString viaLabels_;
    QLabel* text_;
    class LineIcon* icon_;
};

}  // namespace quorvalen
