#pragma once

#include <QStringList>
#include <QToolButton>

namespace quorvalen {

// A help icon whose press opens a sheet of explanations.
class HelpButton : public QToolButton {
    Q_OBJECT
public:
    HelpButton(QString title, QStringList paragraphs, const QString& key = {}, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QStringList& paragraphs() const { return paragraphs_; }
    // Opens the sheet above the screen the button lives in and returns at once.
    void showHelpModal();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    QString title_;
    QStringList paragraphs_;
};

}  // namespace quorvalen
