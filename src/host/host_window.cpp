#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QThread>
#include <QVBoxLayout>
#include <deque>

#include "desktop_seam.h"
#include "native_plugins.h"
#include "platform/app_entry.h"

namespace quorvalen::host {

// The module keeps the host pointer it was given and may call back through it at any time, even
// after the window is gone; the gate it points to therefore lives as long as the process.
struct FirstFrameGate {
    QPointer<HostWindow> window;

    static void release(void* host) {
        auto* gate = static_cast<FirstFrameGate*>(host);
        if (gate == nullptr || !gate->window)
            return;
        QMetaObject::invokeMethod(gate->window, [window = gate->window] {
            if (window)
                window->releaseFirstFrame();
        });
    }

    static FirstFrameGate* create(HostWindow* window) {
        static std::deque<FirstFrameGate> gates;
        return &gates.emplace_back(FirstFrameGate{window});
    }
};

HostProject defaultHostProject(std::vector<std::string> arguments) {
    const QString modulePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    return HostProject{modulePath, std::move(arguments)};
}

HostWindow::HostWindow(HostProject project) : project_(std::move(project)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow() {
    releaseModule();
}

bool HostWindow::open(const QString& title, const QPoint& origin, const QSize& size) {
    releaseModule();
    hide();
    setWindowTitle(title);
    // Logical pixels: Qt scales them by the monitor's DPI.
    move(origin);
    resize(size);
    UpdateTheme(*this);
    if (!startModule()) {
        releaseModule();
        return false;
    }
    started_ = true;
    if (frameReleased_)
        releaseFirstFrame();
    return true;
}

bool HostWindow::startModule() {
    // The library is never unloaded: objects it created may outlive their widgets until the process ends.
    QLibrary module(project_.modulePath);
    if (!module.load()) {
        qWarning("host: application module not loaded: %s", qUtf8Printable(module.errorString()));
        return false;
    }
    auto entry = reinterpret_cast<QuorvalenAppMainFn>(module.resolve(QUORVALEN_APP_ENTRY_SYMBOL));
    if (entry == nullptr) {
        qWarning("host: application module has no entry point: %s", qUtf8Printable(module.errorString()));
        return false;
    }

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("host_content"));
    layout()->addWidget(content_);

    RegisterNativePlugins(registrars_);

    argv_.clear();
    for (const std::string& argument : project_.arguments)
        argv_.push_back(argument.c_str());
    argv_.push_back(nullptr);

    gate_ = FirstFrameGate::create(this);
    const QuorvalenAppEntry startup{
        QUORVALEN_APP_ABI_VERSION,
        &registrars_.registry(),
        content_,
        static_cast<int>(project_.arguments.size()),
        argv_.data(),
        gate_,
        &FirstFrameGate::release,
    };
    const int result = entry(&startup);
    if (result != 0) {
        qWarning("host: application module did not start (%d)", result);
        return false;
    }
    content_->setFocus();
    return true;
}

void HostWindow::releaseFirstFrame() {
    frameReleased_ = true;
    if (!started_ || isVisible())
        return;
    showNormal();
    emit firstFrameShown();
}

// Ends the module's part of the window: its widgets go first, then the plug-ins it was handed.
void HostWindow::releaseModule() {
    if (gate_ != nullptr)
        gate_->window = nullptr;
    gate_ = nullptr;
    delete content_;
    registrars_.registry() = platform::PluginRegistry{};
    started_ = false;
    frameReleased_ = false;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    releaseModule();
    if (quitOnClose_)
        QCoreApplication::exit(0);
}

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::ThemeChange)
        UpdateTheme(*this);
    return QWidget::event(event);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (isThemeChangeMessage(eventType, message))
        UpdateTheme(*this);
    return QWidget::nativeEvent(eventType, message, result);
}

}  // namespace quorvalen::host
