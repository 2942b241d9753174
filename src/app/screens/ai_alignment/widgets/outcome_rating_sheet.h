#pragma once

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QString>
#include <optional>

#include "widgets/modal_dialog.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvalen {

// The technician's answer: one to five stars and a trimmed comment, each optional.
struct OutcomeRating {
    std::optional<int> stars;
    std::optional<QString> comment;
    bool operator==(const OutcomeRating& other) const = default;
};

// The sheet from the bottom of the screen that asks how an applied alignment turned out. Keys:
// "ai_outcome_star_1" .. "ai_outcome_star_5", "ai_outcome_comment", "ai_outcome_skip", "ai_outcome_send".
class OutcomeRatingSheet : public ModalDialog {
    Q_OBJECT
public:
    explicit OutcomeRatingSheet(QWidget* parent = nullptr);

    std::optional<int> stars() const { return stars_; }
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int stars);
    void restyle();
    void followKeyboard();

    QLabel* title_;
    QLabel* text_;
    QList<QAbstractButton*> starButtons_;
    QPlainTextEdit* comment_;
    QPushButton* skip_;
    QPushButton* send_;
    std::optional<int> stars_;
};

// Opens the sheet over the screen of context: the rating of "Send", the empty rating of "Skip", or
// none when it was closed another way.
QCoro::Task<std::optional<OutcomeRating>> showOutcomeRatingSheet(QWidget* context);

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::OutcomeRating)
