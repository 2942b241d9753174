#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QWidget;

namespace quorvalen {

// A widget's own paint kept as pictures while its key, size and pixel ratio stay: a widget over a moving
// page is painted again on every frame of the page, and a blit of its picture costs far less than its shapes.
// It keeps up to `keep` pictures of different keys (one by default), so a face that cycles through a few looks
// is drawn once per look; when full, the oldest picture goes first.
class KeptPaint {
public:
    explicit KeptPaint(int keep = 1) : keep_(keep < 1 ? 1 : keep) {}
    // Paints the kept picture on the widget's painter, made first by `draw` (antialiased, in the widget's
    // coordinates, on a clear picture) where no kept picture has the key, or the size or the ratio differ.
    void paint(QPainter& painter, const QWidget& widget, const QString& key, const std::function<void(QPainter&)>& draw);
    // How many times a picture was made.
    int made() const { return made_; }
    int kept() const { return int(pictures_.size()); }

private:
    struct Picture {
        QString key;
        QImage image;
    };
    int keep_;
    std::vector<Picture> pictures_;
    int made_ = 0;
};

}  // namespace quorvalen
