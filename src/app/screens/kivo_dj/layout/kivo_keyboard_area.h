#pragma once

#include <QObject>
#include <QRectF>

namespace quorvalen {

// Where the on-screen keyboard covers the window: the input method's keyboard rectangle in window
// coordinates, empty while no keyboard is shown. Tests put their own keyboard in its place.
class KivoKeyboardArea : public QObject {
    Q_OBJECT
public:
    explicit KivoKeyboardArea(QObject* parent = nullptr);

    virtual QRectF rectangle() const;

signals:
    void changed();
};

}  // namespace quorvalen
