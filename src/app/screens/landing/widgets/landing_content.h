#pragma once

#include <QWidget>

class QSpacerItem;

namespace quorvalen {

// The frame of the lab's charts area: from kWideFrom pixels wide the charts section fills it,
// narrower it sits in a column centred vertically.
class LandingContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1200;

    explicit LandingContent(QWidget* chartsSection, QWidget* parent = nullptr);
    bool isWide() const { return wide_; }
    QWidget* chartsSection() const { return section_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth(int width);

    QWidget* holder_;
    QWidget* section_;
    QSpacerItem* above_;
    QSpacerItem* below_;
    bool wide_ = false;
};

}  // namespace quorvalen
