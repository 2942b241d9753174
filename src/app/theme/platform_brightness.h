#pragma once

#include <QObject>

namespace quorvalen {

// The desktop's light or dark setting, which the system theme mode follows.
class PlatformBrightness : public QObject {
    Q_OBJECT
public:
    virtual bool isDark() const = 0;

signals:
    void changed();
};

// Reads the desktop's setting from the application palette the platform installs, and follows
// its changes.
class DesktopBrightness : public PlatformBrightness {
    Q_OBJECT
public:
    DesktopBrightness();
    bool isDark() const override { return dark_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool paletteIsDark();
    bool dark_;
};

}  // namespace quorvalen
