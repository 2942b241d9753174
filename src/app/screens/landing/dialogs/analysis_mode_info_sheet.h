#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "utils/analysis_config.h"
#include "widgets/line_icon.h"
#include "widgets/modal_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quorvalen {

class PreferenceStore;
struct QuorvalenTheme;

enum class ModeInfoResult { confirmed, switchedToTfDual, switchedToRtaSimple, cancelled };

// "mode_info_dismissed_" + the mode's name + "_external" or "_internal".
QString modeInfoDismissKey(LandingAnalysisMode mode, bool externalInterface);

// The sheet the analysis start shows: what the mode measures, whether the input suits it, a
// better mode where there is one, and the choice not to show it again for this mode and input.
class AnalysisModeInfoContent : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    AnalysisModeInfoContent(LandingAnalysisMode mode, bool externalInterfaceDetected, QString dismissKey,
                            PreferenceStore& preferences, QWidget* parent = nullptr);

    bool isWarningMode() const;
    bool showNeedsExternalWarning() const;
    bool showTfDualSuggestion() const;
    QString title() const;
    QString description() const;
    LineIconKind headerIcon() const;
    QColor accentColorOf(const QuorvalenTheme& colors) const;

    bool dontShowAgain() const { return dontShowAgain_; }
    void setDontShowAgain(bool on);
    // Stores the dismissal when asked for, then closes with the result.
    void confirm(ModeInfoResult result);
    void persistDismiss();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    LandingAnalysisMode mode_;
    bool external_;
    QString dismissKey_;
    PreferenceStore& preferences_;
    bool dontShowAgain_ = false;
    QScrollArea* scroll_;
    QWidget* body_;
    LineIcon* headerIcon_;
    QLabel* title_;
    QLabel* description_;
    QWidget* suggestion_ = nullptr;
    LineIcon* suggestionIcon_ = nullptr;
    QLabel* suggestionText_ = nullptr;
    QPushButton* useTfDual_ = nullptr;
    QWidget* warning_ = nullptr;
    LineIcon* warningIcon_ = nullptr;
    QLabel* warningText_ = nullptr;
    QPushButton* switchToRta_ = nullptr;
    QCheckBox* dontShow_;
    QPushButton* dontShowText_;
    QPushButton* start_;
};

// Gives confirmed at once when the sheet was dismissed for this mode and input; otherwise shows it
// (a tap outside does not close it) and gives its answer, cancelled when closed without one.
QCoro::Task<ModeInfoResult> showAnalysisModeInfoSheet(QWidget* context, PreferenceStore& preferences,
                                                      bool externalInterfaceDetected, LandingAnalysisMode mode);

}  // namespace quorvalen
