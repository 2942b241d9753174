#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen {

// Where a small panel hangs.
enum class KivoPanelSide { deckA, deckB, center, menu };

// The desk's one open panel: a small panel on a side, a large panel, or none. While a close guard
// is set, every change asks its check first and happens only when the check says yes, that check
// is still the current one and the same panel is still open; a change asked during a check is
// dropped, and a check that fails keeps the panel. Every applied change clears the guard and
// notifies; refused or ignored requests do not.
class KivoPanelController : public QObject {
    Q_OBJECT
public:
    using CloseCheck = std::function<QCoro::Task<bool>()>;

    using QObject::QObject;
    ~KivoPanelController() override;

    QWidget* panel() const { return panel_; }
    std::optional<KivoPanelSide> side() const { return side_; }
    bool large() const { return large_; }
    bool checking() const { return pendingAsk_ != nullptr; }
    bool guarded() const { return bool(guardCheck_); }

    void showSmall(QWidget* panel, KivoPanelSide side);
    void showLarge(QWidget* panel);
    void close();

    void guardClose(const QObject* owner, CloseCheck check);
    void unguardClose(const QObject* owner);
    void dispose();

signals:
    void changed();

private:
    struct Change {
        QPointer<QWidget> panel;
        std::optional<KivoPanelSide> side;
        bool large = false;
    };
    void request(Change change);
    void apply(const Change& change);
    void clearCloseGuard();
    // Frees the panel of a change that is not applied.
    void drop(const Change& change);
    QCoro::Task<void> askThenApply(Change change, std::shared_ptr<int> ask);

    QPointer<QWidget> panel_;
    std::optional<KivoPanelSide> side_;
    bool large_ = false;
    const QObject* guardOwner_ = nullptr;
    CloseCheck guardCheck_;
    std::shared_ptr<int> pendingAsk_;
    bool disposed_ = false;
};

}  // namespace quorvalen
