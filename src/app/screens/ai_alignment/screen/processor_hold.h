#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/ai_alignment/models/processor_tie.h"
#include "widgets/line_icon.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

namespace quorvalen {

struct QuorvalenTheme;

// A bordered card in a state colour: the icon and the text, then a filled button; the two wrap
// under each other when there is no room side by side.
class ProcessorHoldCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor QuorvalenTheme::*color;
        LineIconKind icon;
        QString text;
        QString buttonKey;
        LineIconKind buttonIcon;
        QString buttonLabel;
    };

    explicit ProcessorHoldCard(QWidget* parent = nullptr);
    void setLook(const Look& look, std::function<void()> action);
    QString text() const;
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
    void arrange();

    std::optional<Look> look_;
    std::function<void()> action_;
    LineIcon* icon_;
    QLabel* text_;
    QPushButton* button_;
};

// Lays a card over the step view while the processor work must wait: the processor is gone or
// back, or the zeroing could not be confirmed. The step view stays, faded and out of reach.
class ProcessorHold : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeldOpacity = 0.25;

    struct Actions {
        std::function<void()> connect;
        std::function<void()> resume;
        std::function<void()> prepareAgain;
    };

    ProcessorHold(Actions actions, QWidget* parent = nullptr);

    // The step view, owned by the hold from then on; the previous one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setInputs(ProcessorTie tie, std::optional<QString> zeroingProblem, LineIconKind problemIcon = LineIconKind::warning);
    bool isHolding() const;
    ProcessorHoldCard* card() const { return card_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void hold(bool on);

    Actions actions_;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    ProcessorHoldCard* card_;
};

}  // namespace quorvalen
