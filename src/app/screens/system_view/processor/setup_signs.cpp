/*
 * Draws the small signs that sit on the setup rail, together with the brand wordmark. The signs
 * and the wordmark let mouse events through, so a press reaches the widget beneath them.
 * DeviceSign shows a new connection state only when its owner calls refresh(), whereas
 * EqualizerSign listens to its controller and refreshes itself. The painting widgets look up the
 * theme on every paint and draw nothing while there is none.
 */
#include "screens/system_view/processor/setup_signs.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_connection.h"
#include "theme/app_theme.h"
#include "theme/brand_images.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

// The connection must not be null, as refresh() reads it at once. Nothing here subscribes to it,
// so a later change of status stays unseen until refresh() is called again.
DeviceSign::DeviceSign(Scheduler& scheduler, std::shared_ptr<ProcessorConnection> connection, QWidget* parent)
    : QWidget(parent), connection_(std::move(connection)) {
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ring and icon share the layout, but refresh() shows exactly one of them, so the visible one
    // sits centred in the 28 by 28 square.
    spinner_ = new ProgressRing(scheduler, 24);
    icon_ = new LineIcon(LineIconKind::bluetoothOff, 28);
    layout->addWidget(spinner_, 0, Qt::AlignCenter);
    layout->addWidget(icon_, 0, Qt::AlignCenter);
    refresh();
}

void DeviceSign::refresh() {
    // The constructor calls this too, perhaps before the widget has a theme above it; the dark
    // colours stand in until a later refresh() finds one.
    const QuorvalenTheme& theme = findThemeData(this) ? QuorvalenTheme::of(this) : QuorvalenTheme::darkColors();
    const ProcessorStatus status = connection_->status();
    const bool moving = MotionSettings::animationsEnabled();
    if (status == ProcessorStatus::connecting) {
        // With animations off, a still Bluetooth icon in the accent colour takes the ring's place,
        // so connecting remains visible.
        spinner_->setVisible(moving);
        static_cast<ProgressRing*>(spinner_)->setColor(theme.accent);
        icon_->setVisible(!moving);
        icon_->setKind(LineIconKind::bluetooth);
        icon_->setColor(theme.accent);
        return;
    }
    spinner_->hide();
    icon_->show();
    // A ready status alone is not enough: without a controller the sign stays red.
    const bool connected = status == ProcessorStatus::ready && connection_->controller();
    icon_->setKind(connected ? LineIconKind::bluetoothConnected : LineIconKind::bluetoothOff);
    icon_->setColor(connected ? theme.success : theme.danger);
}

// The sign is wider than the speaker group because the mark sticks out to the right by 0.6 of its
// size. With edit and size 28 the mark is 16, so the width is 28 + 9.6, rounded up to 38, and the
// height is 28.
SystemSign::SystemSign(Mark mark, double size, QWidget* parent) : QWidget(parent), mark_(mark), size_(size) {
    const double markSize = mark == Mark::edit ? 16 : size * 0.6;
    setFixedSize(int(std::ceil(size + markSize * 0.6)), int(std::ceil(size)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SystemSign::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two cabinets side by side, a tall one with two drivers and a short one with one.
    const double s = size_;
    // The line grows with the sign, 2 at size 28, but never gets thinner than 1.4, which is
    // reached below a size of about 19.6.
    const double stroke = std::max(1.4, s / 14);
    painter.setPen(QPen(theme.textPrimary, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Both cabinets end at 0.9 of the size (0.1 + 0.8 and 0.36 + 0.54), so they stand on the same
    // floor line.
    const QRectF tall(s * 0.08, s * 0.1, s * 0.42, s * 0.8);
    const QRectF small(s * 0.56, s * 0.36, s * 0.36, s * 0.54);
    painter.drawRoundedRect(tall, s * 0.06, s * 0.06);
    painter.drawRoundedRect(small, s * 0.06, s * 0.06);
    painter.drawEllipse(QPointF(tall.center().x(), tall.top() + tall.height() * 0.27), s * 0.08, s * 0.08);
    painter.drawEllipse(QPointF(tall.center().x(), tall.top() + tall.height() * 0.66), s * 0.13, s * 0.13);
    painter.drawEllipse(QPointF(small.center().x(), small.center().y()), s * 0.1, s * 0.1);
    // Must stay the same formula as in the constructor, which reserved the width for this mark;
    // the box is then set against the right edge.
    const double markSize = mark_ == Mark::edit ? 16 : s * 0.6;
    const QRectF markBox(width() - markSize, 0, markSize, markSize);
    paintLineIcon(painter, mark_ == Mark::edit ? LineIconKind::pencil : LineIconKind::plus, markBox, theme.success);
}

// Spreads the bands evenly from the left edge to the right, with zero at half height and gains
// upwards. In a 34 by 12 box with full scale 120, three bands fall at x 0, 17 and 34, and a gain
// of 60 gives y = 6 - 0.5 * 6 = 3. Fewer than two bands give no points, which also keeps n - 1
// from being zero in the division.
QPolygonF EqualizerCurvePainter::curveIn(const QSizeF& size) const {
    QPolygonF points;
    const size_t n = tenths_.size();
    if (n < 2) return points;
    for (size_t i = 0; i < n; ++i) {
        const double x = size.width() / double(n - 1) * double(i);
        const double y = size.height() / 2 - (double(tenths_[i]) / fullScale_) * size.height() / 2;
        points << QPointF(x, y);
    }
    return points;
}

void EqualizerCurvePainter::paint(QPainter& painter, const QSizeF& size) const {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor zero = theme_.textSecondary;
    zero.setAlphaF(0.5);
    painter.setPen(QPen(zero, 1));
    // The zero line comes first so that the curve lies over it, and it is drawn even when there is
    // no curve.
    painter.drawLine(QPointF(0, size.height() / 2), QPointF(size.width(), size.height() / 2));
    const QPolygonF curve = curveIn(size);
    if (curve.size() < 2) return;
    painter.setPen(QPen(theme_.textPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve);
}

namespace {
// The upper half of EqualizerSign; its height of 16 is counted again in EqualizerSign::refresh(),
// so change both together.
class Letters : public QWidget {
public:
    explicit Letters(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("processor_setup_equalizer_letters");
        setFixedSize(28, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        QFont font = this->font();
        font.setPixelSize(16);
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        painter.setPen(QuorvalenTheme::of(this).textPrimary);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("EQ"));
    }
};

// The lower half of EqualizerSign, which fills tenths and then asks for a repaint. Its height of
// 12 is counted in EqualizerSign::refresh() as well.
class Curve : public QWidget {
public:
    explicit Curve(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("processor_setup_equalizer_curve");
        setFixedSize(34, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    std::vector<int> tenths;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        // The painter keeps only a reference to the theme, so it is built for this one paint and
        // not stored. Its default full scale of 120 puts 12 dB at the box's edge.
        EqualizerCurvePainter(QuorvalenTheme::of(this), tenths).paint(painter, size());
    }
};
}  // namespace

EqualizerSign::EqualizerSign(std::shared_ptr<DeviceControlController> device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    letters_ = new Letters;
    curve_ = new Curve;
    column->addWidget(letters_, 0, Qt::AlignHCenter);
    column->addWidget(curve_, 0, Qt::AlignHCenter);
    watch_ = connect(device_.get(), &DeviceControlController::changed, this, &EqualizerSign::refresh);
    refresh();
}

// Ends the subscription before device_ is released; Qt's automatic disconnect would come only
// later, in the base class destructor.
EqualizerSign::~EqualizerSign() { QObject::disconnect(watch_); }

// Needs both a known equalizer layout, from the spec or from the profile, and a gain table of at
// least two bands. refresh() relies on this when it dereferences the table.
bool EqualizerSign::showsCurve() const {
    const bool layoutKnown = device_->inputEqualizerSpec() || (device_->profile() && device_->profile()->inputEqualizer);
    const auto& table = device_->inputEqualizerGains();
    return layoutKnown && table && table->size() >= 2;
}

void EqualizerSign::refresh() {
    const bool curve = showsCurve();
    curve_->setVisible(curve);
    if (curve) static_cast<Curve*>(curve_)->tenths = *device_->inputEqualizerGains();
    curve_->update();
    // The hidden curve takes no room in the layout, so the height is 16 for the letters alone, or
    // 16 + 3 + 12 = 31 with the column's spacing and the curve.
    setFixedSize(34, curve ? 16 + 3 + 12 : 16);
}

TolvarBrand::TolvarBrand(QWidget* parent) : QWidget(parent) {
    setObjectName("processor_setup_brand");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Measures the shorter side of the whole window, so turning it from portrait to landscape keeps
// the height: 600 gives 44, 599 gives 32.
int TolvarBrand::boxHeight() const {
    const QWidget* top = window();
    const int shortest = top ? std::min(top->width(), top->height()) : 0;
    return shortest >= 600 ? 44 : 32;
}

// Adds 12 above the wordmark and 8 below it. A box height of 32 gives 146 by 52, and 44 gives 200
// by 64.
QSize TolvarBrand::sizeHint() const {
    const int h = boxHeight();
    return {int(std::ceil(h * kAspect)), 12 + h + 8};
}

void TolvarBrand::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QString key = BrandImages::of(this).wordmark;
    if (key != key_) {
        // The key is stored before loading, so a failed load is not repeated on every paint. The
        // old image is cleared first, so a wordmark for another key is never left on show.
        key_ = key;
        image_ = QImage();
        if (RTAApp* root = RTAApp::of(this))
            if (const std::optional<QByteArray> bytes = root->scope().assets().load(key)) image_.loadFromData(*bytes);
    }
    if (image_.isNull()) return;
    const int h = boxHeight();
    const double w = h * kAspect;
    QRectF box((width() - w) / 2, 12, w, h);
    // Fits the image inside the box without distorting it, then centres it: a 100 by 50 image in a
    // box 32 high is drawn 64 by 32.
    const QSizeF fitted = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    box = QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                 fitted.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, image_);
}

// Adding the child to the layout makes this widget its Qt parent, so it is deleted along with this
// one; child_ is just a pointer for access.
BrandAbove::BrandAbove(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TolvarBrand);
    column->addWidget(child, 1);
}

}  // namespace quorvalen
