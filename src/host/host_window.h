#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "host_plugin_registrars.h"
#include "host_project.h"

namespace quorvalen::host {

struct FirstFrameGate;

// The one top-level window. Its whole client area is the content widget in which the
// application module mounts its root. It stays hidden until the module releases its first frame.
class HostWindow : public QWidget {
    Q_OBJECT

public:
    explicit HostWindow(HostProject project);
    ~HostWindow() override;

    // Creates the window hidden, registers the native plug-ins and starts the module with them.
    // False when the module cannot be loaded or started; nothing is shown then.
    bool open(const QString& title, const QPoint& origin, const QSize& size);

    // When true, closing the window ends the application's event loop.
    void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

    QWidget* content() const { return content_; }

signals:
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool startModule();
    void releaseFirstFrame();
    void releaseModule();

    HostProject project_;
    HostPluginRegistrars registrars_;
    std::vector<const char*> argv_;
    QPointer<QWidget> content_;
    FirstFrameGate* gate_ = nullptr;
    bool started_ = false;
    bool frameReleased_ = false;
    bool quitOnClose_ = false;

    friend struct FirstFrameGate;
};

}  // namespace quorvalen::host
