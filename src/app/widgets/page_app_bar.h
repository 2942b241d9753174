#pragma once

#include <QWidget>

class QLabel;
class QPaintEvent;
class QToolButton;

namespace quorvalen {

// The bar at the top of a plain page: a back arrow and the title. The arrow asks the navigator
// the page lives in to go back.
class PageAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit PageAppBar(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QToolButton* backButton() const { return back_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();
    void retranslate();
    QToolButton* back_;
    QLabel* title_;
};

}  // namespace quorvalen
