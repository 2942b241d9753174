#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "core/async/shared_completion.h"
#include "navigation/route.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {


// A dialog shown in the window as a popup route of the navigator, on the dialog layer over a scrim,
// whose answer is awaited. It closes with an answer through finish(), or with none through dismiss(),
// the back action, a press on the scrim (unless switched off) or when it goes away unanswered.
class ModalDialog : public QWidget {
    Q_OBJECT
public:
    explicit ModalDialog(QWidget* parent = nullptr);
    ~ModalDialog() override;

    void setDismissOnTapOutside(bool dismiss) { dismissOnTapOutside_ = dismiss; }
    // Set before open(): false keeps the dialog through the back action.
    void setDismissOnBack(bool dismiss) { dismissOnBack_ = dismiss; }
    // The painted card: corner radius, border width and the theme colour of the border;
    // a dialog that draws its own frame switches the card off.
    void setFrame(double radius, double borderWidth, QColor QuorvalenTheme::*border);
    void setFramePainted(bool painted);
    // The theme colour the card is filled with; the raised surface unless set.
    void setFill(QColor QuorvalenTheme::*fill);
    double cornerRadius() const { return radius_; }
    // Opacity of the scrim behind the dialog, 0..255.
    void setScrimAlpha(int alpha) { setProperty("scrimAlpha", alpha); }
    bool dismissOnTapOutside() const { return dismissOnTapOutside_; }

    void finish(QVariant answer);
    void dismiss();
    bool isOpen() const { return route_ != nullptr; }
    // Open and the navigator's current route.
    bool isTopmost() const;

    // Shows the dialog above the screen of context (the navigator it lives in, else the app's) and
    // completes with its answer; none when dismissed or when there is no navigator to show it on
    // (the dialog is deleted then). The navigator owns the dialog once shown.
    static QCoro::Task<std::optional<QVariant>> open(QWidget* context, ModalDialog* dialog,
                                                     QString routeName = QStringLiteral("dialog"));
    // Whether open would find a navigator to show a dialog above context.
    static bool canOpen(QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void close();
    void onPopped();

    bool dismissOnTapOutside_ = true;
    bool dismissOnBack_ = true;
    bool framePainted_ = true;
    double radius_ = 16;
    double borderWidth_ = 1;
    QColor QuorvalenTheme::*border_ = &QuorvalenTheme::border;
    QColor QuorvalenTheme::*fill_ = &QuorvalenTheme::surfaceRaised;
    QPointer<Route> route_;
    std::optional<QVariant> answer_;
    SharedCompletion<std::optional<QVariant>> completion_;
};

}  // namespace quorvalen
