#pragma once

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QObject>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quorvalen {

class AppUpdater;

// The system-update sign of the update button and the recommendation notice.
QIcon systemUpdateIcon(const QColor& color);

// Whether the last attempt to open the store failed.
class UpdateButtonState : public QObject {
    Q_OBJECT
public:
    bool failed() const { return failed_; }
    void setFailed(bool failed);

signals:
    void changed();

private:
    bool failed_ = false;
};

// "Update": every press tries to open the store link again; a failed attempt shows a line below.
class UpdateButton : public QWidget {
    Q_OBJECT
public:
    UpdateButton(const AppUpdater& updater, QWidget* parent = nullptr);

    void setStoreLink(const QUrl& link) { link_ = link; }
    const UpdateButtonState& state() const { return state_; }
    QPushButton* button() const { return button_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> attempt();
    void applyTexts();
    void applyTheme();

    const AppUpdater& updater_;
    QUrl link_;
    UpdateButtonState state_;
    QPushButton* button_;
    QLabel* failure_;
};

}  // namespace quorvalen
