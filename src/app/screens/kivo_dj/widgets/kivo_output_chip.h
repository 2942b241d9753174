#pragma once

#include <QAbstractButton>
#include <functional>

#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_item_faces.h"
#include "theme/text_style.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// A button naming the active output of the reading, rebuilt on every notification of it (and when
// the language changes). The reading must outlive it. Announced as one button.
class KivoOutputButton : public QAbstractButton {
    Q_OBJECT
public:
    KivoOutputButton(KivoOutputReading& reading, std::function<void()> onTap, QWidget* parent);
    ~KivoOutputButton() override;

    const QString& label() const { return label_; }
    LineIconKind icon() const { return icon_; }

protected:
    virtual QString accessibleLabel() const { return label_; }
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintFocus(QPainter& painter, qreal radius);
    void refresh();

private:
    KivoOutputReading& reading_;
    int listenerKey_ = 0;
    QString label_;
    LineIconKind icon_ = LineIconKind::helpCircle;
};

// The top bar's output chip: the kind icon and, unless icon-only, the label on one line, cut with an
// ellipsis when short of room. At least 48 by 48.
class KivoOutputChip : public KivoOutputButton {
    Q_OBJECT
public:
    KivoOutputChip(KivoOutputReading& reading, bool iconOnly, std::function<void()> onTap,
                   const TextStyle& style, QWidget* parent = nullptr);

    bool iconOnly() const { return iconOnly_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool iconOnly_;
    TextStyle style_;
};

// The output row of the sound status panel: kind icon, label, right chevron.
class KivoOutputStatusBlock : public KivoOutputButton {
    Q_OBJECT
public:
    KivoOutputStatusBlock(KivoOutputReading& reading, std::function<void()> onTap, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 56); }

protected:
    QString accessibleLabel() const override;
    void paintEvent(QPaintEvent* event) override;
};

// The chip's text style under the widget: the theme's medium body style with the desk's bold 16.
TextStyle kivoOutputTextStyle(const QWidget* widget);
// The width of text laid out once in the style, with the widget's font and direction.
int kivoOutputTextWidth(const QString& text, const TextStyle& style, const QWidget* widget);
// The output chip's faces for the top bar under context, both opening the sound status panel.
KivoTopBarItemFaces kivoOutputFaces(KivoOutputReading& reading, const QWidget* context,
                                    std::function<void()> openSoundStatus);

}  // namespace quorvalen
