#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/jingles/jingle_library.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace quorvalen {

class JingleAction;
class JinglePadCard;
class JingleQuestionPane;
class KivoFader;
class KivoOutputs;
class KivoPressable;
class KivoTouchLock;
class KivoTouchLockGate;
class LineIcon;
class SpeakerRehearsalConfirm;

// The message for a trigger outcome; none when it played or waits for the speaker confirmation.
std::optional<QString> jingleTriggerText(const QWidget* context, JingleTriggerOutcome outcome);
// "The file could not be read."
QString jingleUnreadableText(const QWidget* context);

// How the jingles screen opens: on the list, or asking at once to load a file.
enum class JinglesOpening { list, loadFile };

// The desk's jingle manager: the three table buttons with their pad cards, the jingle list with its
// filters, play, assign and delete, the import from a file and the jingle fader. The record screen
// shows its content as the body in place of the list pane. Compact below 900 wide.
class JinglesScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 900;

    struct Inputs {
        std::shared_ptr<JingleLibrary> library;
        KivoOutputs* outputs = nullptr;
        KivoTouchLock* touchLock = nullptr;
        std::function<void()> onRecord;
        std::function<void()> onPhrase;
        QWidget* body = nullptr;  // taken over
        bool recording = false;
        JinglesOpening opening = JinglesOpening::list;
    };

    struct Question {
        QString title;
        QString text;
        QString action;
        SharedCompletion<bool> answer;
    };

    explicit JinglesScreen(Inputs inputs, QWidget* parent = nullptr);
    ~JinglesScreen() override;

    bool compact() const { return compact_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    std::optional<JingleButton> selected() const { return selected_; }
    int filter() const { return filter_; }
    const std::optional<QString>& confirmationId() const { return confirmationId_; }
    const std::optional<Question>& question() const { return question_; }
    void setRecording(bool recording);

    // Runs one action at a time; refusals and file errors become the message.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QString loadRefusal(JingleLoadStatus status) const;
    // A question in the right-hand pane; a second one while one is pending is answered no.
    QCoro::Task<bool> confirm(QString title, QString text, QString action);
    void answerQuestion(bool yes);

    QCoro::Task<void> import();
    QCoro::Task<void> play(QString id);
    QCoro::Task<void> assign(JingleRecord jingle);
    QCoro::Task<void> remove(JingleRecord jingle);
    void tapPad(JingleButton button);
    void setFilter(int filter);
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString text(const char* en, const char* es, const char* pt) const;
    void buildHeader();
    void buildLeft();
    void buildRight();
    void arrange();
    void refresh();
    void refreshList();
    void refreshRight();
    void setMessage(std::optional<QString> message);
    void report(const char* what, const std::exception_ptr& error) const;
    void start(QCoro::Task<void> task);

    Inputs inputs_;
    JingleLibrary& library_;
    bool compact_ = false;
    bool arranged_ = false;
    bool opened_ = false;
    std::optional<JingleButton> selected_;
    int filter_ = 0;
    bool busy_ = false;
    std::optional<QString> message_;
    std::optional<QString> confirmationId_;
    std::optional<Question> question_;
    QString listKey_;

    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QLabel* title_ = nullptr;
    LineIcon* volumeIcon_ = nullptr;
    KivoFader* fader_ = nullptr;
    KivoTouchLockGate* faderGate_ = nullptr;
    JingleAction* importAction_ = nullptr;
    JingleAction* newSmall_ = nullptr;
    JingleAction* phraseSmall_ = nullptr;
    JingleAction* recordAction_ = nullptr;
    JingleAction* closeAction_ = nullptr;
    QWidget* largeRow_ = nullptr;
    JingleAction* newLarge_ = nullptr;
    JingleAction* phraseLarge_ = nullptr;
    QLabel* messageLine_ = nullptr;
    QHBoxLayout* mainRow_ = nullptr;
    QWidget* left_ = nullptr;
    QVBoxLayout* leftColumn_ = nullptr;
    QLabel* volumeCaption_ = nullptr;
    QLabel* buttonsCaption_ = nullptr;
    QList<JinglePadCard*> pads_;
    QList<JingleAction*> listens_;
    QStackedWidget* right_ = nullptr;
    JingleQuestionPane* questionPane_ = nullptr;
    QWidget* listPane_ = nullptr;
    QLabel* hint_ = nullptr;
    QList<KivoPressable*> chips_;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QWidget* confirmPane_ = nullptr;
    QPointer<SpeakerRehearsalConfirm> confirm_;
};

}  // namespace quorvalen
