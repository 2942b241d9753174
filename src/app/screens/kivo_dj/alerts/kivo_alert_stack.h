#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "screens/kivo_dj/alerts/kivo_alert_kind.h"
#include "screens/kivo_dj/services/kivo_previous_session_reading.h"

class QVBoxLayout;

namespace quorvalen {

class KivoBatteryWarning;

// The banners and notices under the desk's top bar, lowest priority first; on the phone the first
// one and a chip counting the others, whose tap shows the full list.
class KivoAlertStack : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        KivoOutputReading* outputs = nullptr;
        KivoPreviousSessionReading* previousSession = nullptr;
        KivoBatteryWarning* batteryWarning = nullptr;
        KivoAlertDismissals* dismissals = nullptr;
        bool panelOpen = false;
        bool compact = false;
        std::function<void()> onChooseOutput;
        std::function<void()> onPlayAgain;
        std::function<void(QWidget*)> onShowAll;
        std::function<QWidget*()> extraNotice;
    };
    struct Entry {
        int priority;
        QWidget* widget;
    };

    explicit KivoAlertStack(Inputs inputs, QWidget* parent = nullptr);
    ~KivoAlertStack() override;

    int entryCount() const { return count_; }
    // The chip's text for n further entries.
    static QString moreText(int n, const QWidget* widget);
    // The full list as a panel: a title, a close button and every entry.
    QWidget* list() const;
    // The frame of a notice around the content.
    static QWidget* notice(QWidget* content);

private:
    void rebuild();
    std::vector<Entry> entries();

    Inputs inputs_;
    QVBoxLayout* column_;
    QWidget* shown_ = nullptr;
    int count_ = 0;
    int outputsKey_ = 0;
    int sessionKey_ = 0;
    int batteryKey_ = 0;
};

}  // namespace quorvalen
