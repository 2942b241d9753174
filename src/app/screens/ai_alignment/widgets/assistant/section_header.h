#pragma once

#include <QWidget>

class QLabel;

namespace quorvalen {

class HelpButton;

// A section's title taking the free width, followed by its help button when it has one.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    // The header takes ownership of help.
    explicit SectionHeader(const QString& title, HelpButton* help = nullptr, QWidget* parent = nullptr);

    QString title() const;
    HelpButton* help() const { return help_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    QLabel* title_;
    HelpButton* help_;
};

}  // namespace quorvalen
