#pragma once

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "screens/device_control/services/discovered_processor.h"
#include "widgets/animated_drawing.h"

class QLabel;
class QVBoxLayout;

namespace quorvalen {

class FrameAnimation;

// Rings growing from the centre, a centre dot and a turning sweep line; one cycle every 2.2 s,
// standing still at its start while motion is reduced.
class SearchRadar : public AnimatedDrawing {
    Q_OBJECT
public:
    SearchRadar(Scheduler& scheduler, QWidget* parent = nullptr);
    bool isTurning() const;
    // Reads the reduced-motion setting again: stops at the start or resumes turning.
    void refreshMotion();

protected:
    void draw(QPainter& painter, double phase) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FrameAnimation* cycle_;
};

// The search in progress: radar, title and one card per processor, in the order given. Cards of
// remote ids in shownBefore appear without their entry motion.
class ScanView : public QWidget {
    Q_OBJECT
public:
    using ConnectAction = std::function<void(const DiscoveredProcessor&)>;
    // Makes the widget shown at the end of a processor's card, or null for none.
    using PasswordAction = std::function<QWidget*(const DiscoveredProcessor&)>;

    ScanView(QList<DiscoveredProcessor> processors, ConnectAction onConnect, PasswordAction passwordAction,
             Scheduler& scheduler, const QSet<QString>& shownBefore = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QList<DiscoveredProcessor> processors_;
    QLabel* title_;
};

// Changes whenever something a scan view shows of the list changes.
QString scanListKey(const QList<DiscoveredProcessor>& processors);

}  // namespace quorvalen
