#pragma once

#include <QWidget>

#include "screens/kivo_dj/services/kivo_previous_session_reading.h"

class QLabel;

namespace quorvalen {

class KivoBatteryWarning;

// The note that battery optimisation may stop the music, with its two actions. Nothing while the
// warning is not shown; a failed action is reported and leaves the banner.
class KivoBatteryWarningBanner : public QWidget {
    Q_OBJECT
public:
    explicit KivoBatteryWarningBanner(KivoBatteryWarning& warning, QWidget* parent = nullptr);
    ~KivoBatteryWarningBanner() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    KivoBatteryWarning& warning_;
    int listener_ = 0;
};

// When and why the previous session ended with the desk playing; a tap dismisses it.
class KivoPreviousSessionNote : public QWidget {
    Q_OBJECT
public:
    explicit KivoPreviousSessionNote(KivoPreviousSessionReading& reading, QWidget* parent = nullptr);
    ~KivoPreviousSessionNote() override;

    static QString firstLine(const KivoPreviousSession& session, const QWidget* widget);
    // The full date and the hour and minute in the active language's formats, in local time.
    static QString secondLine(KivoTime time, const QWidget* widget);
    QLabel* first() const { return first_; }
    QLabel* second() const { return second_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();

    KivoPreviousSessionReading& reading_;
    int listener_ = 0;
    QLabel* first_;
    QLabel* second_;
};

}  // namespace quorvalen
