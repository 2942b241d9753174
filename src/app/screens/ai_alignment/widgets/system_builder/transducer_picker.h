#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPainter;

namespace quorvalen {

class FrameAnimation;
class HelpButton;
class InfoChip;
class LineIcon;

// A rounded outline stroked in dashes (6 px of every 10 px) along its whole length.
void paintDashedBorder(QPainter& painter, const QRectF& box, double radius, const QColor& color);

// The count of transducers between a minus and a plus; each step reports the count shown plus or
// minus one. The buttons repeat while held; an inert one has no key.
class QuantityStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMin = 1;
    static constexpr int kMax = 96;
    static constexpr Millis kChange{220};

    QuantityStepper(Scheduler& scheduler, std::function<void(int)> onCount, QWidget* parent = nullptr);

    // A new count is shown after the events in hand, as on the next frame, so the steps of one
    // repeat report the same count.
    void setCount(int count, const QString& wayId);
    int shownCount() const { return count_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showCount(int count, const QString& wayId);
    QWidget* makeButton(bool plus, bool enabled);
    void applyLook();

    Scheduler& scheduler_;
    std::function<void(int)> onCount_;
    int count_ = -1;
    QString wayId_;
    bool pending_ = false;
    int pendingCount_ = 0;
    QWidget* minus_ = nullptr;
    QWidget* plus_ = nullptr;
    QLabel* value_;
    FrameAnimation* change_;
};

// The processor outputs as square tiles 1..n: marked when the way holds them, inert when another
// way does. Dashed while the way has none; a warning frame flashes three times while pointed at.
class ChannelPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 48;
    static constexpr int kGap = 8;

    ChannelPicker(std::function<void(QList<int>)> onChannels, QWidget* parent = nullptr);

    void setState(const QString& wayId, const QList<int>& channels, const QSet<int>& taken, int channelCount);
    // The blink's progress 0..1, none while it does not run.
    void setBlink(std::optional<double> progress);
    QAbstractButton* tile(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int perLine(int width) const;
    QRect gridRect() const;
    void place();

    std::function<void(QList<int>)> onChannels_;
    QString wayId_;
    QList<int> channels_;
    QSet<int> taken_;
    QList<QAbstractButton*> tiles_;
    QWidget* pointed_;
    std::optional<double> blink_;
};

// Edits the way being edited: its role, transducer class, count and processor outputs.
class TransducerPicker : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(ViaTransducer)> update;
        std::function<void(QString)> updateRole;
        std::function<void(QList<int>)> updateChannels;
    };

    TransducerPicker(Scheduler& scheduler, QStringList roles, Actions actions, QWidget* parent = nullptr);

    void setState(const AiViaConfig& way, const QList<AiViaConfig>& ways, const QSet<int>& taken, int channelCount);
    ChannelPicker* channels() const { return channels_; }
    // The way's transducer, or one of its role's default class.
    ViaTransducer workingTransducer() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLook();
    // The class choices of the current catalogue, refilled only when its classes changed.
    void fillClasses();

    QStringList roles_;
    Actions actions_;
    AiViaConfig way_;
    QLabel* title_;
    QList<QLabel*> captions_;
    QComboBox* role_;
    QComboBox* transducer_;
    QuantityStepper* quantity_;
    ChannelPicker* channels_;
    QLabel* mirrored_;
    InfoChip* band_ = nullptr;
    QWidget* bandSlot_;
    QList<QString> classIds_;
};

}  // namespace quorvalen
