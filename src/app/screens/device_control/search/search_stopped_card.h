#pragma once

#include <QList>
#include <QScrollArea>
#include <functional>
#include <optional>

#include "screens/device_control/services/processor_link_error.h"
#include "widgets/line_icon.h"

class QLabel;
class QPushButton;

namespace quorvalen {

// Centred in a scrolling area: a card saying the search stopped, with its sign, a message and
// "Search again".
class SearchStoppedCard : public QScrollArea {
    Q_OBJECT
public:
    // signColor null: the accent colour. The card owns the message.
    SearchStoppedCard(std::optional<LineIconKind> sign, std::function<QColor(const QWidget*)> signColor,
                      QWidget* message, std::function<void()> onRetry, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::function<QColor(const QWidget*)> signColor_;
    QWidget* card_;
    QWidget* badge_;
    LineIcon* icon_ = nullptr;
    QPushButton* retry_;
};

// A search or connection that failed: the sign in the error colour, the text centred (plain text,
// its label keyed textKey), under it the hint of what to do when there is one (keyed textKey + "_hint"),
// and "Search again".
class SearchFailedCard : public SearchStoppedCard {
    Q_OBJECT
public:
    SearchFailedCard(std::optional<LineIconKind> sign, const QString& text, const QString& textKey,
                     std::function<void()> onRetry, QWidget* parent = nullptr, const QString& hint = {});
};

// What to do about a search that failed with the kind, beyond its own text; empty when the text says it.
QString searchFailureHint(const QWidget* widget, std::optional<ProcessorLinkErrorKind> kind);

// The sign of a search that failed with the kind: a lock for a refused Bluetooth permission, a
// crossed-out pin for location, otherwise a crossed-out Bluetooth sign.
std::optional<LineIconKind> searchFailureSign(std::optional<ProcessorLinkErrorKind> kind);

struct SearchMissCause {
    LineIconKind icon;
    QString title;
    QString hint;
};

// The probable reasons a search found nothing, in the language of the widget's screen.
QList<SearchMissCause> probableSearchMissCauses(const QWidget* widget);

// A search that ended without a result, with its probable causes.
class NothingFoundView : public SearchStoppedCard {
    Q_OBJECT
public:
    explicit NothingFoundView(std::function<void()> onRetry, QWidget* parent = nullptr);
};

}  // namespace quorvalen
