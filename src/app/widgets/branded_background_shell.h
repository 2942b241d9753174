#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quorvalen {

class BrandedAppBar;
class BrandedRestoreBar;

// The page frame: the branded app bar and, in the dark theme, the brand background picture
// under the body.
class BrandedBackgroundShell : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        QWidget* titleContent = nullptr;
        QList<QWidget*> actions;
        QWidget* body = nullptr;
        bool showAppBar = true;
        std::function<void()> onRestoreAppBar;
    };

    explicit BrandedBackgroundShell(Options options, QWidget* parent = nullptr);

    void setShowAppBar(bool show);
    void setOnRestoreAppBar(std::function<void()> callback);
    void setTitle(const QString& title, const QString& subtitle = {});
    QWidget* body() const { return body_; }
    QWidget* appBar() const;

    // The picture for the current shape of the page.
    static QString backgroundKey(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutStack();
    void syncRestoreBar();

    BrandedAppBar* appBar_;
    QWidget* stack_;
    QWidget* imageOpacity_;
    QWidget* body_;
    BrandedRestoreBar* restoreBar_;
    bool showAppBar_;
    std::function<void()> onRestoreAppBar_;
};

}  // namespace quorvalen
