#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// A rounded button with an icon and a one-line label whose highlight fades in and out over 200 ms.
// Selected: tinted and outlined in the scheme's secondary colour.
class SettingsSectionButton : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSectionButton(Scheduler& scheduler, LineIconKind icon, const QString& label, bool compact,
                          bool selected, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    bool compact_;
    bool selected_;
    FrameAnimation* highlight_;
};

// One choosable theme mode: icon over label, tinted while selected.
class ThemeModeCard : public QAbstractButton {
    Q_OBJECT
public:
    ThemeModeCard(Scheduler& scheduler, LineIconKind icon, const QString& label, bool selected,
                  QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override { return {120, 84}; }
    QSize minimumSizeHint() const override { return {72, 84}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    bool selected_;
    FrameAnimation* highlight_;
};

// One row of the account section: icon, label and chevron in a rounded outline.
class AccountActionTile : public QAbstractButton {
    Q_OBJECT
public:
    AccountActionTile(LineIconKind icon, const QString& label, std::optional<QColor> color = std::nullopt,
                      std::optional<QColor> border = std::nullopt, QWidget* parent = nullptr);
    void setColors(std::optional<QColor> color, std::optional<QColor> border);
    QSize sizeHint() const override { return {320, 52}; }
    QSize minimumSizeHint() const override { return {160, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    std::optional<QColor> color_;
    std::optional<QColor> border_;
};

// A title, a one-line explanation and a switch; the whole row toggles.
class SettingsToggleRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsToggleRow(const QString& key, std::optional<LineIconKind> icon, const QString& title,
                      const QString& explanation, bool on, QWidget* parent = nullptr);
    QString explanation() const { return explanation_; }
    QSize sizeHint() const override { return {320, 60}; }
    QSize minimumSizeHint() const override { return {200, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<LineIconKind> icon_;
    QString explanation_;
};

}  // namespace quorvalen
