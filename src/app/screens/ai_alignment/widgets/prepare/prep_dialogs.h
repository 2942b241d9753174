#pragma once

#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class EqualizerSketch;

// The frame of the preparation's questions: at most 360 wide, a border in the warning colour.
class PrepDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    QSize sizeHint() const override;

protected:
    explicit PrepDialog(const QString& key, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    QLabel* addTitle(const QString& text);
    // primary: filled with a reset icon; text: in the accent colour; quiet: in the secondary text colour.
    enum class ButtonKind { primary, text, quiet };
    // A button 48 high that answers only while the dialog is the topmost route.
    QPushButton* addButton(const QString& key, const QString& label, QVariant answer, ButtonKind kind);
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void applyLook();

private:
    QVBoxLayout* column_;
    QList<QPair<QPushButton*, ButtonKind>> buttons_;
    QList<QLabel*> titles_;
};

// Asks before the channel settings are erased; answers true for "Zero".
class ZeroingConfirmation : public PrepDialog {
    Q_OBJECT
public:
    explicit ZeroingConfirmation(QWidget* parent = nullptr);
};

enum class EqualizerAnswer { zeroToo, keepIt };

// Asks what to do with an input equalizer that is not flat (bands given) or could not be read (none).
// Only its buttons close it. Answers an EqualizerAnswer as int.
class EqualizerQuestion : public PrepDialog {
    Q_OBJECT
public:
    explicit EqualizerQuestion(std::optional<std::vector<int>> gains, QWidget* parent = nullptr);
    EqualizerSketch* sketch() const { return sketch_; }

protected:
    void applyLook() override;

private:
    EqualizerSketch* sketch_ = nullptr;
    std::vector<int> gains_;
};

// The hold over the whole screen while the writes run: transparent, deaf to taps and to back.
class ZeroingHold : public ModalDialog {
    Q_OBJECT
public:
    explicit ZeroingHold(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {100000, 100000}; }
};

}  // namespace quorvalen
