#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;

namespace quorvalen {

enum class SettingGlyphKind { gain, highPass, lowPass, delay };

// Draws the small line sign of one way setting into a box.
class SettingGlyphPainter {
public:
    SettingGlyphPainter(SettingGlyphKind kind, QColor colour) : kind_(kind), colour_(std::move(colour)) {}
    void paint(QPainter& canvas, const QSizeF& size) const;
    bool shouldRepaint(const SettingGlyphPainter& previous) const {
        return kind_ != previous.kind_ || colour_ != previous.colour_;
    }

private:
    SettingGlyphKind kind_;
    QColor colour_;
};

// The sign of a setting; without a colour it takes the theme's secondary text.
class SettingGlyph : public QWidget {
    Q_OBJECT
public:
    SettingGlyph(SettingGlyphKind kind, std::optional<QColor> colour, QSize size, QWidget* parent = nullptr);
    void setKind(SettingGlyphKind kind);
    void setColour(std::optional<QColor> colour);
    SettingGlyphKind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingGlyphKind kind_;
    std::optional<QColor> colour_;
};

}  // namespace quorvalen
