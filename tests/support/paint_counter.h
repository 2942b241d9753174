#pragma once

#include <QApplication>
#include <QEvent>
#include <QMap>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quorvalen::testing {

// Counts the paints that reach a widget or anything under it, children made later included, by class.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    int paints() const { return paints_; }
    // The paints that reached widgets of one class.
    int paintsOf(const QString& className) const { return byClass_.value(className); }
    // Everything painted, in the root's coordinates.
    const QRegion& paintedArea() const { return area_; }
    void reset() {
        paints_ = 0;
        byClass_.clear();
        area_ = QRegion();
    }
    // "ClassName xN" per painted class, for a failure message.
    QString painted() const {
        QStringList parts;
        for (auto it = byClass_.begin(); it != byClass_.end(); ++it) parts << QStringLiteral("%1 x%2").arg(it.key()).arg(*it);
        return parts.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || !root_) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != root_ && !root_->isAncestorOf(widget)) return false;
        ++paints_;
        area_ += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(root_, QPoint(0, 0)));
        ++byClass_[QString::fromLatin1(widget->metaObject()->className())];
        return false;
    }

private:
    QPointer<QWidget> root_;
    int paints_ = 0;
    QMap<QString, int> byClass_;
    QRegion area_;
};

}  // namespace quorvalen::testing
