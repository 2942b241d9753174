#pragma once

#include <QImage>
#include <QWidget>

namespace quorvalen {

// The maker's logo in the top bar: the whole logo when the width allows it at the bar's height, else
// its symbol alone, shrunk to fit the width. Ignores pointers.
class KivoBrandMark : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFullAspect = 540.0 / 119.0;
    static constexpr double kSymbolAspect = 1107.0 / 595.0;
    // The room the symbol needs at a height of 28.
    static constexpr double minRoom = 53;

    explicit KivoBrandMark(QWidget* parent = nullptr);

    // Lays the mark out for the bar height and the width it is given; it takes the size it draws.
    void fit(double height, double width);
    bool full() const { return full_; }
    // The drawn size for the height and the width available; empty when nothing is drawn.
    static QSizeF drawnSize(double height, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool full_ = true;
    double drawnHeight_ = 0;
    QImage scaled_;
};

}  // namespace quorvalen
