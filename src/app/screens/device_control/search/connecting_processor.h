#pragma once

#include <QWidget>
#include <memory>

#include "core/time/scheduler.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;
class ProcessorConnection;

// A ring around a speaker badge: the reading progress when there is one, otherwise an endless turn
// (empty while motion is reduced).
class ConnectionProgressRing : public QWidget {
    Q_OBJECT
public:
    ConnectionProgressRing(Scheduler& scheduler, QWidget* parent = nullptr);
    void setProgress(std::optional<double> progress);
    std::optional<double> progress() const { return progress_; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTurning();

    std::optional<double> progress_;
    FrameAnimation* turn_;
};

// The processor being connected: ring, model name, advertised name and the stage.
class ConnectingProcessor : public QWidget {
    Q_OBJECT
public:
    ConnectingProcessor(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                        QWidget* parent = nullptr);
    // Shows the connection's processor and reading progress now.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<ProcessorConnection> connection_;
    ConnectionProgressRing* ring_;
    QLabel* model_;
    QLabel* name_;
    QLabel* stage_;
};

}  // namespace quorvalen
