#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace quorvalen {

// The layer of dialogs and sheets above the pages: shown with a scrim while it holds a popup,
// hidden (so input reaches the pages) while it holds none. The newest popup is on top and has
// the focus.
class DialogLayer : public QWidget {
    Q_OBJECT
public:
    explicit DialogLayer(QWidget* parent = nullptr);

    void addPopup(QWidget* popup);
    void removePopup(QWidget* popup);
    int popupCount() const { return int(popups_.size()); }
    // The newest popup, or null.
    QWidget* topPopup() const;

signals:
    // A press on the scrim, outside every popup.
    void scrimPressed();

protected:
    // A popup whose contents grow or shrink (an error line shown) asks its parent, this layer, to lay
    // out again: it is placed anew at its new size.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPopups();
    QList<QPointer<QWidget>> popups_;
};

}  // namespace quorvalen
