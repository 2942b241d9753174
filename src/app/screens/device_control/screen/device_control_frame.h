#pragma once

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

class QHBoxLayout;
class QLabel;

namespace quorvalen {

class FrameAnimation;
class ProgressRing;

// The pill naming the connected model and its channel count: "Nimbra Sarvik · 12 channels".
class ConnectedHeader : public QWidget {
    Q_OBJECT
public:
    ConnectedHeader(QString modelName, int channels, QWidget* parent = nullptr);
    void setProcessor(const QString& modelName, int channels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QString modelName_;
    int channels_;
    LineIcon* icon_;
    QLabel* text_;
};

// A rounded option with an icon and a label; marked ones take the accent colour, with the fill
// and frame at the given opacities of it. Marking changes animate over 200 ms.
class MarkChip : public QAbstractButton {
    Q_OBJECT
public:
    MarkChip(LineIconKind icon, double fillAlpha, double frameAlpha, Scheduler& scheduler, QWidget* parent = nullptr);
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    double fillAlpha_;
    double frameAlpha_;
    bool marked_ = false;
    FrameAnimation* mark_;
};

// Manual or Automatic, two equal segments in one framed box. A tap always reports its segment's
// value, also when it is already marked.
class ModeSwitch : public QWidget {
    Q_OBJECT
public:
    ModeSwitch(bool automatic, std::function<void(bool)> onChanged, Scheduler& scheduler, QWidget* parent = nullptr);
    void setAutomatic(bool automatic);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    MarkChip* manual_;
    MarkChip* automatic_;
};

struct TabEntry {
    QString label;
    LineIconKind icon;
};

// The row of manual tabs ("dc_tab_" + index), scrolling sideways when it does not fit. A tap always
// reports its index, also for the marked tab.
class TabBar : public QScrollArea {
    Q_OBJECT
public:
    TabBar(QList<TabEntry> tabs, int selected, std::function<void(int)> onSelect, Scheduler& scheduler,
           QWidget* parent = nullptr);
    void setSelected(int selected);
    // Labels again, in the language now shown.
    void setLabels(const QStringList& labels);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<MarkChip*> chips_;
};

// Waiting: a turning ring in the accent colour above the message.
class Busy : public QWidget {
    Q_OBJECT
public:
    Busy(QString message, Scheduler& scheduler, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    ProgressRing* ring_;
    QLabel* message_;
};

// A failed search or connection on the search-stopped card, always in the dark theme.
class DeviceControlErrorView : public QWidget {
    Q_OBJECT
public:
    DeviceControlErrorView(std::optional<LineIconKind> sign, const QString& message, std::function<void()> onRetry,
                           QWidget* parent = nullptr);
};

}  // namespace quorvalen
