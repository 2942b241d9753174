#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/kivo_dj/widgets/kivo_fader.h"

namespace quorvalen {

class JingleCutStrip;

// The two handles of a cut.
enum class CutHandle { start, end };

// Paints the peak columns of a take: a dark ground, the columns inside the cut in the recorded-wave
// colour, the others grey.
class Peaks {
public:
    Peaks(QList<double> peaks, double startFraction, double endFraction);

    // Another peaks list (by identity) or another fraction.
    bool shouldRepaint(const Peaks& old) const;
    // Column i of n lies in the cut.
    static bool inCut(int i, int n, double startFraction, double endFraction);
    void paint(QPainter& painter, const QSizeF& size) const;

    const QList<double>& peaks() const { return peaks_; }
    double startFraction() const { return startFraction_; }
    double endFraction() const { return endFraction_; }

private:
    QList<double> peaks_;
    double startFraction_;
    double endFraction_;
};

// The peaks of a recorded take with the two cut handles, 48-wide strips placed along a track of the
// width less 48. The owner gives every value again on each change; without an on-cut action the
// waveform is read-only.
class JingleWaveform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandle = 48;
    using OnCut = std::function<void(double start, double end)>;

    struct Values {
        QList<double> peaks;
        double duration = 0;  // seconds
        double cutStart = 0;
        double cutEnd = 0;
        QString startLabel;
        QString endLabel;
        OnCut onCut;
    };

    explicit JingleWaveform(QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return values_; }
    const Peaks& painter() const { return peaks_; }
    std::optional<CutHandle> dragged() const { return dragged_; }

    double trackWidth() const;
    // Seconds of one step: the duration over the number of peaks (the whole duration without peaks).
    double step() const;
    // A handle's time and the range it may move in.
    double timeOf(CutHandle handle) const;
    std::pair<double, double> rangeOf(CutHandle handle) const;

    void moveStart(double to);
    void moveEnd(double to);
    // One step up (+1) or down (-1).
    void stepHandle(CutHandle handle, int direction);

    // The drag of a strip: start, horizontal update by dx pixels, end or cancel.
    void dragStart();
    void dragUpdate(CutHandle strip, double dx);
    void dragEnd();

    JingleCutStrip* strip(CutHandle handle) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Values values_;
    Peaks peaks_{{}, 0, 0};
    std::optional<CutHandle> dragged_;
    JingleCutStrip* start_;
    JingleCutStrip* end_;
};

// One cut handle: a strip as high as the waveform with a white bar in its middle.
class JingleCutStrip : public QWidget {
    Q_OBJECT
public:
    JingleCutStrip(JingleWaveform& owner, CutHandle handle);

    CutHandle handle() const { return handle_; }
    // The time with two decimals, and the value one step up or down (clamped to the range).
    QString valueText() const;
    std::optional<QString> increasedValue() const;
    std::optional<QString> decreasedValue() const;
    // Increase and decrease, only while the waveform takes cuts.
    QStringList actionNames() const;
    void doAction(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QString> stepped(int direction) const;

    JingleWaveform& owner_;
    CutHandle handle_;
    FaderDrag drag_;
};

}  // namespace quorvalen
