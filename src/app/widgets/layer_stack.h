#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

namespace quorvalen {

// The in-window layers, bottom to top.
enum class AppLayer { pages, dialogs, processorButton, processorActivity, toasts, updateBarrier };
constexpr int kAppLayerCount = 6;

// Holds one widget per layer, each filling the whole area, stacked in the fixed order whatever
// order they were set in. A layer widget that must let input through to the layers below hides
// itself or sets a mask while it has nothing to show.
class LayerStack : public QWidget {
    Q_OBJECT
public:
    explicit LayerStack(QWidget* parent = nullptr);

    // Takes ownership; replaces (and deletes) a widget set before. Null empties the layer.
    void setLayer(AppLayer layer, QWidget* widget);
    QWidget* layer(AppLayer layer) const { return layers_[index(layer)].data(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static int index(AppLayer layer) { return static_cast<int>(layer); }
    void restack();

    std::array<QPointer<QWidget>, kAppLayerCount> layers_;
};

}  // namespace quorvalen
