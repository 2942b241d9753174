#pragma once

#include <QPointer>
#include <QWidget>

#include "theme/app_theme.h"

namespace quorvalen {

// Shows its child under the dark theme, whatever the application's theme. The child stays the
// same widget across theme changes, so it keeps its state and animations.
class AlwaysDarkTheme : public QWidget, public ThemeScope {
    Q_OBJECT
public:
    explicit AlwaysDarkTheme(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    const AppThemeData& themeData() const override;
    // True while the surrounding theme is light and the dark one is applied here.
    bool appliesDarkTheme() const;
    // Called by the root after it changed the theme.
    void ambientThemeChanged();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const AppThemeData& ambient() const;
    QPointer<QWidget> child_;
    bool applied_ = false;
};

// Shows its child as an instrument panel: in the light theme on a dark rounded plate, under the
// dark theme; in the dark theme unchanged.
class InstrumentPlate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 12;

    explicit InstrumentPlate(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const;
    bool showsPlate() const;
    void ambientThemeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlwaysDarkTheme* dark_;
};

// Tells every always-dark wrapper under the widget that the theme changed.
void notifyThemeWrappers(QWidget* root);

}  // namespace quorvalen
