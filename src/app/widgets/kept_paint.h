#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

namespace quorvalen {

// A widget's own paint kept as one picture while its key, size and pixel ratio stay: a widget over a moving
// page is painted again on every frame of the page, and a blit of its picture costs far less than its shapes.
class KeptPaint {
public:
    // Paints the kept picture on the widget's painter, made first by `draw` (antialiased, in the widget's
    // coordinates, on a clear picture) where the key, the size or the ratio differ from the kept one's.
    void paint(QPainter& painter, const QWidget& widget, const QString& key, const std::function<void(QPainter&)>& draw);
    // How many times the picture was made.
    int made() const { return made_; }

private:
    QImage picture_;
    QString key_;
    int made_ = 0;
};

}  // namespace quorvalen
