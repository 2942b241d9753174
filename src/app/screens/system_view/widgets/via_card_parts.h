#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/model/system_view_model.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;
class SettingGlyph;
struct QuorvalenTheme;

namespace via_card {

// The colour a write state gives a value or tag.
QColor stateColourOf(SettingState state, const QuorvalenTheme& theme, bool amberWhenRefused);
// "output 3" or "outputs 1, 2" by the locale's plural rule.
QString outputsPhrase(const QWidget* widget, const QList<int>& numbers);
double easeInOutCubic(double t);

// Nothing when confirmed; a sync sign when on its way; a warning triangle when refused.
class StateSign : public QWidget {
    Q_OBJECT
public:
    explicit StateSign(QWidget* parent = nullptr);
    void setState(SettingState state);
    SettingState state() const { return state_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingState state_ = SettingState::confirmed;
};

// One line of upper-case text in a fully rounded box of its colour.
class Pill : public QWidget {
    Q_OBJECT
public:
    explicit Pill(QWidget* parent = nullptr);
    void setContent(const QString& text, const QColor& colour);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;
    QString text_;
    QColor colour_;
};

// The way's output numbers in a chip.
class OutputsBadge : public QWidget {
    Q_OBJECT
public:
    explicit OutputsBadge(QWidget* parent = nullptr);
    void setOutputs(const QList<int>& outputs);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QList<int> numbers_;
};

// A loudspeaker-off sign and the numbers of the muted outputs in red boxes.
class MutedOutputs : public QWidget {
    Q_OBJECT
public:
    explicit MutedOutputs(QWidget* parent = nullptr);
    void setMuted(const QList<int>& outputs);
    QStringList numbers() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<int> numbers_;
};

// One sine period whose sign flips (animated) when inverted.
class PolarityWave : public QWidget {
    Q_OBJECT
public:
    PolarityWave(Scheduler& scheduler, QWidget* parent = nullptr);
    ~PolarityWave() override;
    void setWave(bool inverted, const QColor& colour);
    double amplitude() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<FrameAnimation> flip_;
    double from_ = 1.0;
    double to_ = 1.0;
    bool started_ = false;
    QColor colour_;
};

// Each output's number with its polarity wave.
class PolarityByOutput : public QWidget {
    Q_OBJECT
public:
    PolarityByOutput(Scheduler& scheduler, QWidget* parent = nullptr);
    void setOutputs(const QList<int>& outputs, const QList<int>& inverted, const QColor& ink);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLabel();
    Scheduler& scheduler_;
    QList<int> outputs_;
    QList<int> inverted_;
};

// The gain against the shared span, from the centre; animated.
class GainBar : public QWidget {
    Q_OBJECT
public:
    GainBar(Scheduler& scheduler, QWidget* parent = nullptr);
    ~GainBar() override;
    void setGain(std::optional<double> gainDb, double spanDb, const QColor& colour);
    double shownValue() const;
    double targetValue() const { return to_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<FrameAnimation> slide_;
    double from_ = 0.0;
    double to_ = 0.0;
    bool started_ = false;
    QColor colour_;
};

// One line of text that slides the new text in from below when it changes.
class Swapping : public QWidget {
    Q_OBJECT
public:
    Swapping(Scheduler& scheduler, Qt::Alignment alignment, QWidget* parent = nullptr);
    ~Swapping() override;
    void setContent(const QString& text, const QFont& font, const QColor& colour);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Alignment alignment_;
    std::unique_ptr<FrameAnimation> swap_;
    QString text_;
    QString old_;
    QFont font_;
    QColor colour_;
};

// An input sign and label in the colour of the routing write's state; framed when tappable.
class InputTag : public QWidget {
    Q_OBJECT
public:
    explicit InputTag(QWidget* parent = nullptr);
    void setContent(const QString& label, SettingState state, bool tappable, std::function<void()> onTap);
    void setWidthLimit(double limit);
    QString label() const { return label_; }
    bool isTappable() const { return tappable_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double naturalWidth() const;
    QString label_;
    SettingState state_ = SettingState::confirmed;
    bool tappable_ = false;
    double limit_ = 1e9;
    std::function<void()> onTap_;
};

// A 48 px disc in a 56 px tap area that mutes or unmutes the way.
class MuteTarget : public QWidget {
    Q_OBJECT
public:
    MuteTarget(Scheduler& scheduler, QWidget* parent = nullptr);
    ~MuteTarget() override;
    void setContent(bool allMuted, bool uneven, SettingState state, std::function<void()> onTap);
    LineIconKind iconKind() const;
    QColor ringColour() const;
    double ringWidth() const;
    bool isFilled() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool allMuted_ = false;
    bool uneven_ = false;
    SettingState state_ = SettingState::confirmed;
    std::function<void()> onTap_;
    QWidget* disc_;
    QWidget* half_;
    StateSign* sign_;
};

// A glyph, a value with an optional sub-line, and a state sign; framed and tappable with an action.
class Setting : public QWidget {
    Q_OBJECT
public:
    Setting(Scheduler& scheduler, QWidget* parent = nullptr);
    // The glyph or custom value widgets are owned by the setting once given.
    void setGlyph(QWidget* glyph);
    void setCustomValue(QWidget* value);
    void setContent(const QString& text, const std::optional<QString>& subLine, SettingState state,
                    std::function<void()> onTap);
    QString text() const;
    bool isTappable() const { return static_cast<bool>(onTap_); }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void arrange();
    QWidget* glyph_ = nullptr;
    QWidget* custom_ = nullptr;
    Swapping* value_;
    StateSign* sign_;
    QString subText_;
    SettingState state_ = SettingState::confirmed;
    std::function<void()> onTap_;
};

}  // namespace via_card
}  // namespace quorvalen
