#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;

namespace quorvalen {

// Holds one widget. At scale 1 it fills the frame; below 1 it is laid out at the frame's size over
// the scale and drawn shrunk to fit, keeping its proportions and still taking input. Cut from its
// parents there, it is given their palette, font and language.
class KivoShrinkFrame : public QWidget {
    Q_OBJECT
public:
    explicit KivoShrinkFrame(QWidget* parent = nullptr);
    ~KivoShrinkFrame() override;

    // Taken over; replaces (and deletes) the one before.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setScale(double scale);
    double scale() const { return scale_; }
    bool shrinks() const { return scale_ < 1; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void embed();
    void unembed();
    void place();

    QPointer<QWidget> content_;
    double scale_ = 1;
    QGraphicsScene* scene_;
    QGraphicsView* view_;
    QGraphicsProxyWidget* proxy_ = nullptr;
};

}  // namespace quorvalen
