#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_fit.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_item_faces.h"

namespace quorvalen {

class KivoBrandMark;
class KivoTouchLock;

// Where the set recording shows: as an alert item of its own, or on the record-set module's button.
enum class RecordingAlert { shown, onTheButton };

// The controls the bar places but does not make; all three must be given.
struct KivoTopBarParts {
    // The touch-lock control for the rail length and a size of 52 or 48.
    std::function<QWidget*(KivoTouchLock& lock, double railLength, int size, QWidget* parent)> lockControl;
    std::function<QWidget*(KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                           QWidget* parent)>
        panicButton;
    // The limiter face in its text form (true) or icon form.
    std::function<QWidget*(bool textForm, double reduction, std::function<void()> onTap, QWidget* parent)> limiterFace;
    // Shows a new reduction on a face limiterFace made; none: the face is made again.
    std::function<void(QWidget* face, double reduction)> setLimiterReduction;
};

// The row across the top of the desk: home, menu, the lock control, the status items, the alert
// group, the brand mark and the panic button, fitted to the bar's width on every build. While the
// width is below the fit's floors it shows the fixed controls alone.
class KivoTopBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        KivoTopBarView view;
        KivoStageForm stageForm = KivoStageForm::tabletWide;
        std::function<void()> onMenu;
        std::function<void()> onLimiter;
        std::function<void()> onAlerts;
        std::function<void()> onPanic;
        std::function<void()> onReturnFromPanic;
        std::function<void()> onHome;  // none: no home button
        KivoTopBarItemFaces outputFaces;
        std::optional<KivoTopBarItemFaces> moduleFaces;
        KivoTopBarParts parts;
    };

    KivoTopBar(KivoTouchLock& touchLock, Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    void setView(const KivoTopBarView& view);
    int barHeight() const;

    // What the last build used: the fit (none when it fell back) and where the recording showed.
    const std::optional<KivoTopBarFit>& fit() const { return fit_; }
    RecordingAlert recordingAlert() const { return recordingAlert_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        KivoTopBarItemRole role;
        QString key;
        KivoTopBarItemFaces faces;
    };

    void rebuild();
    QList<Item> items(RecordingAlert recording) const;
    QList<Item> alertItems(RecordingAlert recording) const;
    KivoTopBarItemFaces limiterFaces() const;
    KivoTopBarItemFaces alertFaces(const QString& key, const QString& label, const QString& text, LineIconKind icon,
                                   const QColor& accent, bool recording) const;
    QWidget* groupButton(const QList<Item>& items, const KivoTopBarFit& fit, RecordingAlert recording);
    QWidget* squareButton(const QString& key, LineIconKind icon, const QString& label, std::function<void()> onTap);
    // The gated widget kept under key while its signature holds, else a new one from make.
    QWidget* kept(const QString& key, const QString& signature, const std::function<QWidget*()>& make);
    void dropKept();
    QWidget* lockControl(double railLength, int size);
    QWidget* panicButton();
    // Follows presses on the lock control, so a refit never replaces it under a finger.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<KivoTouchLock> touchLock_;
    Inputs inputs_;
    std::optional<KivoTopBarFit> fit_;
    RecordingAlert recordingAlert_ = RecordingAlert::shown;
    struct Kept {
        QString signature;
        QPointer<QWidget> gate;
    };
    QHash<QString, Kept> kept_;
    QSet<QString> placed_;
    KivoBrandMark* brandMark_;
    QPointer<QWidget> lockControl_;
    std::optional<std::pair<double, int>> lockControlFor_;
    bool lockControlLocked_ = false;  // the lock's state the control was made for
    bool lockHeld_ = false;
    bool lockRefitPending_ = false;
    QPointer<QWidget> panic_;
    std::optional<KivoPanicForm> panicFor_;
};

// "1 alert" or the count and " alerts", in the widget's language.
QString kivoAlertCountPhrase(const QWidget* widget, int count);

}  // namespace quorvalen
