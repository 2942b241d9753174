#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

// The face of a cut button: the band colour, the kill state and whether it carries a label.
struct CutPainter {
    QColor band;
    bool on = false;
    bool iconOnly = true;
    bool operator==(const CutPainter&) const = default;
    void paint(QPainter& painter, const QRectF& bounds) const;
};

// The on/off button of one equalizer band's kill. A tap asks for the other state; the face changes
// only when the owner gives the new state.
class KivoCutButton : public QAbstractButton {
    Q_OBJECT
public:
    KivoCutButton(EqBand band, QString deckText, KillState state, std::function<void(KillState)> onChange,
                  std::optional<QString> label = std::nullopt, std::optional<QString> onLabel = std::nullopt,
                  QWidget* parent = nullptr);

    void setState(KillState state);
    KillState state() const { return state_; }
    EqBand band() const { return band_; }
    // The label shown now: the on-label while on, else the label; empty without labels.
    QString shownLabel() const;

    // Band names in the widget's language.
    static QString nameOf(const QWidget* widget, EqBand band);
    static QString shortNameOf(const QWidget* widget, EqBand band);
    static QColor colorOf(EqBand band);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    void changeEvent(QEvent* event) override;

private:
    void speak();

    EqBand band_;
    QString deckText_;
    KillState state_;
    std::function<void(KillState)> onChange_;
    std::optional<QString> label_;
    std::optional<QString> onLabel_;
};

}  // namespace quorvalen
