#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/jingles/jingle_recorder.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvalen {

class JingleAction;
class JingleQuestionPane;
class JingleRecordButton;
class JingleWaveform;
class JinglesScreen;
class KivoOutputs;
class KivoPanelController;
class KivoTouchLock;
class LineIcon;
class SpeakerRehearsalConfirm;

// Records a jingle from the microphone through its recorder: start and stop, the level and the
// elapsed time, the cut on the waveform, a preview on the sound system and the save under a name.
// Shown as the jingles screen with the recording content in place of the list. While it is open it
// guards the desk panel: a change or close first asks canClose.
class JingleRecordScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 900;

    struct Inputs {
        std::function<std::shared_ptr<JingleRecorder>()> createRecorder;
        std::shared_ptr<JingleLibrary> library;
        KivoOutputs* outputs = nullptr;
        KivoTouchLock* touchLock = nullptr;
        std::function<void()> onBack;
        std::function<void()> onUseFile;
        std::function<void()> onPhrase;
        // Opens the application's page of the system settings; false when it did not open.
        std::function<QCoro::Task<bool>()> openSettings;
    };

    explicit JingleRecordScreen(Inputs inputs, QWidget* parent = nullptr);
    ~JingleRecordScreen() override;

    JingleRecorder& recorder() const { return *recorder_; }
    JinglesScreen* jinglesScreen() const { return jingles_; }
    bool compact() const { return compact_; }
    bool busy() const { return busy_; }
    bool discardAsked() const { return discard_.has_value(); }
    bool speakerConfirmation() const { return speakerConfirmation_; }
    const std::optional<QString>& message() const { return message_; }
    QString nameText() const;

    // True when the screen may go: the take discarded and the recorder closed.
    QCoro::Task<bool> canClose();
    QCoro::Task<bool> askDiscard();
    void answerDiscard(bool yes);
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

    QCoro::Task<void> startRecording();
    QCoro::Task<void> again();
    QCoro::Task<void> preview();
    QCoro::Task<void> save();
    QCoro::Task<void> back();

    QString reasonText(JingleRecordBlock block) const;
    // Whole minutes, ":", two-digit seconds.
    static QString elapsedText(std::chrono::microseconds elapsed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString text(const char* en, const char* es, const char* pt) const;
    QString defaultName() const;
    void guard();
    void recorderChanged();
    void refresh();
    void arrangeCut();
    QWidget* buildContent();
    QCoro::Task<void> startBody();
    QCoro::Task<void> previewBody();
    void start(QCoro::Task<void> task);

    Inputs inputs_;
    std::shared_ptr<JingleRecorder> recorder_;
    QPointer<KivoPanelController> panels_;
    std::optional<SharedCompletion<bool>> discard_;
    bool busy_ = false;
    bool speakerConfirmation_ = false;
    std::optional<QString> message_;
    bool namesReady_ = false;
    std::optional<QString> lastSavedId_;
    bool compact_ = false;
    bool disposed_ = false;
    QMetaObject::Connection lifecycle_;

    JinglesScreen* jingles_ = nullptr;
    QStackedWidget* content_ = nullptr;
    JingleQuestionPane* discardPage_ = nullptr;
    QWidget* confirmPage_ = nullptr;
    QPointer<SpeakerRehearsalConfirm> confirm_;
    QWidget* recordingPage_ = nullptr;
    QVBoxLayout* recordingColumn_ = nullptr;
    QWidget* bluetoothRow_ = nullptr;
    QLabel* bluetoothText_ = nullptr;
    JingleAction* backAction_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* recordingBox_ = nullptr;
    QLabel* level_ = nullptr;
    JingleAction* stop_ = nullptr;
    QWidget* idleBox_ = nullptr;
    QWidget* blockRow_ = nullptr;
    LineIcon* blockBluetooth_ = nullptr;
    QLabel* blockText_ = nullptr;
    JingleRecordButton* recordButton_ = nullptr;
    JingleAction* useFile_ = nullptr;
    JingleAction* settings_ = nullptr;
    QWidget* takeBox_ = nullptr;
    JingleWaveform* waveform_ = nullptr;
    QGridLayout* cutGrid_ = nullptr;
    JingleAction* again_ = nullptr;
    JingleAction* preview_ = nullptr;
    QLineEdit* name_ = nullptr;
    JingleAction* discardAction_ = nullptr;
    JingleAction* save_ = nullptr;
};

}  // namespace quorvalen
