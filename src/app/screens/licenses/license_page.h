#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace quorvalen {

class LicenseRegistry;
class Navigator;
class PageAppBar;

// Lists the registered licences by package; the selected one's text is shown beside the list.
class LicensePage : public QWidget {
    Q_OBJECT
public:
    explicit LicensePage(const LicenseRegistry& registry, QWidget* parent = nullptr);

    QStringList packageNames() const;
    QString shownText() const;
    QListWidget* list() const { return list_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    PageAppBar* bar_;
    QListWidget* list_;
    QPlainTextEdit* text_;
    QLabel* status_;
    bool loadFailed_ = false;
};

// Opens the licence page on the navigator (from the settings).
void openLicensePage(Navigator& navigator, const LicenseRegistry& registry);

}  // namespace quorvalen
