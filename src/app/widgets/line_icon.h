/*
 * Declares stroked icons that can be used in three ways: painted straight into a box, made into a
 * QIcon, or shown by a small widget. A LineIconKind picks the pictogram in all three. The widget
 * keeps kind, colour and angle as its own state, which the setters take in and paintEvent() is
 * there to draw from.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

// Used only by reference here, so a declaration is enough and the full header is left to the code
// that paints.
class QPainter;

namespace quorvalen {

// Simple stroked pictograms drawn with the painter, so screens need no icon files.
enum class LineIconKind {
    // Values count up from 0 in this order: minus is 0, plus 1, pencil 2. A kind inserted in the
    // middle shifts the number of each one after it, which matters wherever a kind is kept as a
    // number.
    minus,
    plus,
    pencil,
    speaker,
    speakerOff,
    tune,
    equalizer,
    clock,
    swapHorizontal,
    swapVertical,
    errorOutline,
    restart,
    arrowDropDown,
    check,
    eye,
    eyeOff,
    login,
    mail,
    unreadMail,
    play,
    stop,
    microphone,
    cable,
    arrowUp,
    lock,
    keyOff,
    searchOff,
    devices,
    power,
    locationOff,
    bluetoothOff,
    bluetoothConnected,
    sparkles,
    dashboard,
    bluetooth,
    usb,
    phone,
    helpCircle,
    chevronRight,
    arrowForward,
    warning,
    checkCircle,
    lightbulb,
    help,
    close,
    chevronLeft,
    touch,
    sidebar,
    bookmarkPlus,
    gear,
    arrowBack,
    personAdd,
    markEmailRead,
    deleteBin,
    sync,
    download,
    undo,
    syncProblem,
    linkOff,
    dragGrip,
    musicNote,
    phoneSpeaker,
    save,
    uploadFile,
    palette,
    moreVertical,
    info,
    lockOpen,
    upload,
    input,
    route,
    analytics,
    insights,
    language,
    brightness,
    account,
    moon,
    sun,
    autoBrightness,
    remote,
    shield,
    document,
    logout,
    megaphone,
    ear,
    earOff,
    headphones,
    bolt,
    piano,
    microphoneOff,
    autoGraph,
    chip,
    search,
    block,
    album,
    graphicEqualizer,
    flag,
    scissors,
    circle,
    cancelCircle,
    timerOff,
    verified,
    headsetOff,
    star,
    externalMicrophone,
    bluetoothSearching,
    pause,
    signalBars,
    funnel,
    magicWand,
    repeat,
    speedometer,
    recordDot,
    grid,
    speakingHead,
    audioFile,
    home,
    menu,
    musicQueue,
    handRaised,
    trendingDown,
    volumeDown,
    heartMonitor,
    doubleArrowRight,
    openInFull,
    batteryAlert,
    phoneInTalk,
    usbOff,
};

// Draws the icon into the box in the colour.
void paintLineIcon(QPainter& painter, LineIconKind kind, const QRectF& box, const QColor& color);
// The icon as a pixmap icon of size x size logical pixels.
QIcon lineIcon(LineIconKind kind, const QColor& color, int size);

// A fixed-size widget showing one icon; turned by an angle in radians about its centre.
class LineIcon : public QWidget {
    Q_OBJECT
public:
    LineIcon(LineIconKind kind, int size, QWidget* parent = nullptr);
    void setKind(LineIconKind kind);
    void setColor(const QColor& color);
    // A quarter turn is about 1.571 here; QPainter::rotate() takes degrees, where the same turn is
    // 90.
    void setRotation(double radians);
    LineIconKind kind() const { return kind_; }
    QColor color() const { return color_; }
    double rotation() const { return rotation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Has no default, unlike the angle, so the constructor must set it.
    LineIconKind kind_;
    QColor color_;
    double rotation_ = 0;
};

}  // namespace quorvalen
