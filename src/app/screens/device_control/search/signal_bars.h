#pragma once

#include <QWidget>

namespace quorvalen {

// How many of the four bars an rssi in dBm lights: 1..4, never none.
int litSignalBars(int rssi);

// Four bottom-aligned bars of growing height, the lit ones in the success colour.
class SignalBars : public QWidget {
    Q_OBJECT
public:
    explicit SignalBars(int rssi, QWidget* parent = nullptr);
    void setRssi(int rssi);
    int lit() const { return litSignalBars(rssi_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rssi_;
};

}  // namespace quorvalen
