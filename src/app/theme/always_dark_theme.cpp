/*
 * Gives a subtree the dark theme inside a light application. AlwaysDarkTheme is a theme scope:
 * widgets below it find it when they look up their theme, and it answers with the surrounding
 * theme if that is dark, or the shared dark one if not. InstrumentPlate wraps such a scope and
 * paints the plate behind it. Theme changes arrive through notifyThemeWrappers().
 */
#include "theme/always_dark_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvalen {

AlwaysDarkTheme::AlwaysDarkTheme(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

// The search starts at the parent. Starting at this widget would find this very scope, whose
// themeData() calls ambient() again without end.
const AppThemeData& AlwaysDarkTheme::ambient() const {
    // Outside the application root yet: dark until it is placed.
    const AppThemeData* around = parentWidget() ? findThemeData(parentWidget()) : nullptr;
    return around ? *around : AppTheme::sharedDark();
}

const AppThemeData& AlwaysDarkTheme::themeData() const {
    const AppThemeData& around = ambient();
    return around.dark ? around : AppTheme::sharedDark();
}

bool AlwaysDarkTheme::appliesDarkTheme() const { return !ambient().dark; }

void AlwaysDarkTheme::ambientThemeChanged() {
    const bool apply = appliesDarkTheme();
    // Showing, reparenting and root notices all lead here, so an unchanged state returns before
    // the palette is set again.
    if (apply == applied_) return;
    applied_ = apply;
    if (apply) {
        setPalette(AppTheme::sharedDark().palette());
    } else {
        // A default palette removes the override, and the widget inherits its parent's colours
        // again.
        setPalette(QPalette());
    }
    update();
}

void AlwaysDarkTheme::showEvent(QShowEvent* event) {
    // Placed under the root after it was made: the surrounding theme is known only now.
    ambientThemeChanged();
    QWidget::showEvent(event);
}

void AlwaysDarkTheme::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) ambientThemeChanged();
    QWidget::changeEvent(event);
}

InstrumentPlate::InstrumentPlate(QWidget* child, QWidget* parent) : QWidget(parent), dark_(new AlwaysDarkTheme(child)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dark_);
}

QWidget* InstrumentPlate::child() const { return dark_->child(); }

// The plate is no theme scope itself, so this finds the theme around it and not the dark one
// inside.
bool InstrumentPlate::showsPlate() const { return !themeDataOf(this).dark; }

void InstrumentPlate::ambientThemeChanged() {
    dark_->ambientThemeChanged();
    update();
}

void InstrumentPlate::paintEvent(QPaintEvent*) {
    if (!showsPlate()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, QuorvalenTheme::of(this).plate);
}

void notifyThemeWrappers(QWidget* root) {
    // A plate also notifies its inner wrapper, which the second loop reaches again; that second
    // call finds its state unchanged. findChildren() does not include root itself.
    for (InstrumentPlate* plate : root->findChildren<InstrumentPlate*>()) plate->ambientThemeChanged();
    for (AlwaysDarkTheme* wrapper : root->findChildren<AlwaysDarkTheme*>()) wrapper->ambientThemeChanged();
}

}  // namespace quorvalen
