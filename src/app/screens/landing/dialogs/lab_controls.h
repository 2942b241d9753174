#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QSlider>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPainter;

namespace quorvalen {

struct QuorvalenTheme;

// The switch of the lab's tiles: a rounded track with the thumb at its right end while on.
void paintLabSwitch(QPainter& painter, const QRectF& track, bool on, const QuorvalenTheme& colors);

// A switch tile: the label at the left, a switch at the right, in a box outlined in the border
// colour with corner radius 8; the thumb is in the accent colour while on.
class LabSwitchTile : public QAbstractButton {
    Q_OBJECT
public:
    LabSwitchTile(const QString& key, const QString& label, bool on, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A slider of 0..1 in 100 steps with the active part in the accent colour. The wheel moves it only
// while it has the focus; otherwise the wheel goes on to the sheet around it, which scrolls.
class LabUnitSlider : public QSlider {
    Q_OBJECT
public:
    LabUnitSlider(const QString& key, double value, QWidget* parent = nullptr);
    double unitValue() const { return value() / 100.0; }
    void setUnitValue(double value);
    // Draws N + "%" above the thumb (off by default).
    void setThumbLabelShown(bool shown);
    QString thumbLabel() const { return QString::number(value()) + QLatin1Char('%'); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyLook();
    bool thumbLabelShown_ = false;
};

// A filled, outlined dropdown with its label floating on the top border.
class LabDropdown : public QWidget {
    Q_OBJECT
public:
    LabDropdown(const QString& key, const QString& label, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }
    QLabel* label() const { return label_; }
    // Selects the item holding the value; false when none does.
    bool select(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    QLabel* label_;
    QComboBox* combo_;
};

}  // namespace quorvalen
