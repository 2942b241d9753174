#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/voice/voice_panel_port.h"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace quorvalen {

class KivoPressable;
class LineIcon;
class ProgressRing;
namespace platform {
class MethodChannels;
}

// What the panel's layout is worked out from: the screen's size and the height of the on-screen
// keyboard (0 while it is down).
struct VoicePanelMetrics {
    QSize screen;
    int bottomInset = 0;
};

// The desk's typed-phrase voice: the phrase field, the device voices, play and keep. Rebuilds on
// every change of the composer; opens it when first shown and cancels its work when it goes away.
class VoicePanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { phoneKeyboard, compact, full };
    using MetricsSource = std::function<VoicePanelMetrics(const QWidget* panel)>;

    // Without a metrics source the panel reads its window's size and the input method's keyboard.
    VoicePanel(VoicePanelPort& composer, std::shared_ptr<platform::MethodChannels> channels, Scheduler& scheduler,
               MetricsSource metrics = {}, QWidget* parent = nullptr);
    ~VoicePanel() override;

    Content content() const { return content_; }
    bool menuOpen() const { return menuOpen_; }
    bool settingsFailed() const { return settingsFailed_; }
    // The dark box's size as last laid out.
    QSize boxSize() const;
    // Works the layout out again (the screen or the keyboard changed).
    void relayout();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Shape {
        bool wide = false;
        Content content = Content::full;
        QSize box;
    };
    Shape shapeFor(const VoicePanelMetrics& metrics, QSize available) const;
    VoicePanelMetrics metrics() const;
    void arrange(Content content);
    void refresh();
    void refreshVoiceColumn();
    void refreshMenu();
    void refreshFailure();
    void limitText();
    void followInset(int inset);
    void openSettings();
    QString pickText(const char* en, const char* es, const char* pt) const;
    QWidget* textAndActions(bool withKeep);
    QString voiceColumnKey() const;

    VoicePanelPort& composer_;
    std::shared_ptr<platform::MethodChannels> channels_;
    Scheduler& scheduler_;
    MetricsSource metrics_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QWidget* box_;
    QScrollArea* scroll_;
    QWidget* header_;  // the voice icon and the title
    QLabel* title_;
    KivoPressable* chip_;
    QLabel* chipText_;
    KivoPressable* close_;
    QPlainTextEdit* field_;
    QLabel* counter_;
    KivoPressable* play_;
    LineIcon* playIcon_;
    ProgressRing* playRing_;
    QLabel* playText_;
    KivoPressable* keep_;
    LineIcon* keepIcon_;
    QLabel* keepText_;
    QWidget* failureLine_;
    LineIcon* failureIcon_;
    QLabel* failureText_;
    QWidget* voiceColumn_;
    QWidget* menu_;

    Content content_ = Content::full;
    bool wide_ = false;
    bool arranged_ = false;
    bool opened_ = false;
    bool menuOpen_ = false;
    bool settingsFailed_ = false;
    int lastInset_ = 0;
    QString acceptedText_;
    QString voiceColumnKey_;
};

}  // namespace quorvalen
