// Draws the four pictures of the processor zeroing: zeroing_art <folder> writes zeroing_rest, zeroing_lit,
// zeroing_dance and zeroing_settle as WebP pictures (dance and settle animated). The pictures in
// src/app/assets/images/zeroing/ come from this tool.
//
// Each frame is painted with QPainter and encoded by Qt's WebP plug-in; the animated files are put
// together here from those frames (RIFF "VP8X", "ANIM" and one "ANMF" chunk per frame).

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kChannels = 8;
constexpr int kQuality = 80;

const QColor kAmber(0xEF, 0xB7, 0x73);
const QColor kGreen(0x00, 0xFF, 0x88);
const QColor kRed(0xFF, 0x53, 0x70);

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Where each channel's fader stands before the zeroing, 0 (bottom) to 1 (top); 0.5 is the zero line.
double startLevel(int channel) {
    static const double levels[kChannels] = {0.82, 0.34, 0.68, 0.9, 0.22, 0.74, 0.4, 0.62};
    return levels[channel];
}

// One moment of the processor: each fader's level, each channel's light and its colour, the glow.
struct Scene {
    double levels[kChannels];
    double light[kChannels];
    QColor lightColor[kChannels];
    double glow = 0.0;
    QColor glowColor = kAmber;
    double scan = -1.0;  // x of the sweeping line as a share of the panel, none below 0
    double frameLight = 0.35;
};

void paint(QPainter& p, const Scene& scene) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, kWidth, kHeight, QColor(0, 0, 0));
    QRadialGradient glow(QPointF(kWidth * 0.5, kHeight * 0.55), kWidth * 0.6);
    glow.setColorAt(0, alpha(scene.glowColor, 0.32 * scene.glow));
    glow.setColorAt(0.5, alpha(scene.glowColor, 0.08 * scene.glow));
    glow.setColorAt(1, alpha(scene.glowColor, 0));
    p.fillRect(0, 0, kWidth, kHeight, glow);

    // The processor: a rack unit seen from the front, with its display strip and the channel strips.
    const QRectF body(60, 52, 360, 170);
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    face.setColorAt(0, QColor(34, 34, 40));
    face.setColorAt(1, QColor(14, 14, 18));
    p.setPen(QPen(alpha(mix(QColor(90, 90, 100), scene.glowColor, scene.glow * 0.6), scene.frameLight + 0.3), 2));
    p.setBrush(face);
    p.drawRoundedRect(body, 14, 14);
    for (double x : {body.left() + 14, body.right() - 14}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 68));
        p.drawEllipse(QPointF(x, body.top() + 16), 4, 4);
        p.drawEllipse(QPointF(x, body.bottom() - 16), 4, 4);
    }
    const QRectF display(body.left() + 34, body.top() + 14, body.width() - 68, 20);
    p.setBrush(QColor(6, 10, 12));
    p.setPen(QPen(QColor(44, 44, 52), 1));
    p.drawRoundedRect(display, 5, 5);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 18; ++i) {
        const double on = 0.25 + 0.75 * scene.glow * (0.5 + 0.5 * std::sin(i * 1.7));
        p.setBrush(alpha(scene.glowColor, 0.15 + 0.6 * on * scene.frameLight));
        p.drawRoundedRect(QRectF(display.left() + 8 + i * 15.4, display.top() + 7, 9, 6), 2, 2);
    }

    const double stripTop = body.top() + 48;
    const double stripBottom = body.bottom() - 22;
    const double pitch = (body.width() - 68) / kChannels;
    const double zeroY = stripTop + (stripBottom - stripTop) * 0.5;
    p.setPen(QPen(alpha(kGreen, 0.18 + 0.3 * scene.frameLight), 1.2, Qt::DashLine));
    p.drawLine(QPointF(body.left() + 26, zeroY), QPointF(body.right() - 26, zeroY));
    for (int c = 0; c < kChannels; ++c) {
        const double x = body.left() + 34 + pitch * (c + 0.5);
        p.setPen(QPen(QColor(50, 50, 58), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, stripTop), QPointF(x, stripBottom));
        const double y = stripBottom - (stripBottom - stripTop) * scene.levels[c];
        p.setPen(QPen(alpha(scene.lightColor[c], 0.35 + 0.5 * scene.light[c]), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, stripBottom), QPointF(x, y));
        p.setPen(QPen(QColor(120, 120, 130), 1));
        p.setBrush(QColor(200, 200, 206));
        p.drawRoundedRect(QRectF(x - 10, y - 5, 20, 10), 3, 3);
        // The channel's light under its strip.
        QRadialGradient led(QPointF(x, stripBottom + 11), 9);
        led.setColorAt(0, alpha(scene.lightColor[c], 0.25 + 0.75 * scene.light[c]));
        led.setColorAt(1, alpha(scene.lightColor[c], 0));
        p.setPen(Qt::NoPen);
        p.setBrush(led);
        p.drawEllipse(QPointF(x, stripBottom + 11), 9, 9);
    }
    if (scene.scan >= 0) {
        const double x = body.left() + 26 + (body.width() - 52) * scene.scan;
        QLinearGradient beam(QPointF(x - 26, 0), QPointF(x + 4, 0));
        beam.setColorAt(0, alpha(kAmber, 0));
        beam.setColorAt(1, alpha(kAmber, 0.55));
        p.setBrush(beam);
        p.drawRect(QRectF(x - 26, stripTop - 6, 30, stripBottom - stripTop + 24));
        p.setPen(QPen(alpha(kAmber, 0.95), 2));
        p.drawLine(QPointF(x + 4, stripTop - 6), QPointF(x + 4, stripBottom + 18));
    }
}

Scene restScene() {
    Scene s;
    for (int c = 0; c < kChannels; ++c) {
        s.levels[c] = 0.5;
        s.light[c] = 0.35;
        s.lightColor[c] = kGreen;
    }
    s.glow = 0.35;
    s.glowColor = kGreen;
    s.frameLight = 0.3;
    return s;
}

Scene litScene() {
    Scene s;
    for (int c = 0; c < kChannels; ++c) {
        s.levels[c] = startLevel(c);
        s.light[c] = 0.8;
        s.lightColor[c] = c % 3 == 1 ? kRed : kAmber;
    }
    s.glow = 1.0;
    s.glowColor = kAmber;
    s.frameLight = 0.8;
    return s;
}

// The scan walks over the channels and pulls each fader to the zero line as it passes; loops.
Scene danceScene(double t) {
    Scene s = litScene();
    const double scan = std::fmod(t, 1.0);
    s.scan = scan;
    for (int c = 0; c < kChannels; ++c) {
        const double at = (c + 0.5) / kChannels;
        const double since = scan - at;
        // Behind the scan the fader reaches zero; near the end of the loop all drift back for the next pass.
        const double pulled = since >= 0 ? smooth(since * 6) * (1 - smooth((scan - 0.85) / 0.15)) : 0.0;
        const double wobble = 0.03 * std::sin(t * 2 * M_PI * 3 + c);
        s.levels[c] = startLevel(c) + (0.5 - startLevel(c)) * pulled + wobble * (1 - pulled);
        s.light[c] = 0.5 + 0.5 * pulled;
        s.lightColor[c] = mix(s.lightColor[c], kGreen, pulled);
    }
    s.glow = 0.8 + 0.2 * std::sin(t * 2 * M_PI);
    return s;
}

// From the lit processor every fader slides to zero, the lights turn green and flash once, then calm to rest.
Scene settleScene(double t) {
    const Scene from = litScene();
    const Scene to = restScene();
    Scene s;
    for (int c = 0; c < kChannels; ++c) {
        const double move = smooth((t - c * 0.04) / 0.45);
        s.levels[c] = from.levels[c] + (to.levels[c] - from.levels[c]) * move;
        const double flash = std::exp(-std::pow((t - 0.6) / 0.08, 2));
        s.light[c] = (1 - move) * from.light[c] + move * to.light[c] + flash * 0.65;
        s.lightColor[c] = mix(from.lightColor[c], kGreen, move);
    }
    const double calm = smooth((t - 0.6) / 0.4);
    const double flash = std::exp(-std::pow((t - 0.6) / 0.12, 2));
    s.glowColor = mix(kAmber, kGreen, smooth(t / 0.5));
    s.glow = (1 - calm) * (0.9 + flash * 0.6) + calm * to.glow;
    s.frameLight = from.frameLight + (to.frameLight - from.frameLight) * calm;
    return s;
}

QImage render(const Scene& scene) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    paint(p, scene);
    p.end();
    return image;
}

QByteArray encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(kQuality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "zeroing_art: could not encode a frame: %s\n", qPrintable(writer.errorString()));
        return {};
    }
    return bytes;
}

void put24(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char((v >> 16) & 0xFF));
}

void put32(QByteArray& out, quint32 v) {
    put24(out, v);
    out.append(char((v >> 24) & 0xFF));
}

void putChunk(QByteArray& out, const char* tag, const QByteArray& payload) {
    out.append(tag, 4);
    put32(out, quint32(payload.size()));
    out.append(payload);
    if (payload.size() % 2) out.append('\0');
}

// The image chunks ("ALPH", "VP8 ", "VP8L") of a still WebP file.
QByteArray imageChunks(const QByteArray& file) {
    QByteArray chunks;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray tag = file.mid(at, 4);
        const quint32 size = quint8(file[at + 4]) | quint8(file[at + 5]) << 8 | quint8(file[at + 6]) << 16 |
                             quint32(quint8(file[at + 7])) << 24;
        const qsizetype padded = 8 + qsizetype(size) + (size % 2);
        if (tag != "VP8X") chunks.append(file.mid(at, padded));
        at += padded;
    }
    return chunks;
}

// An animated WebP of the frames, each shown for its duration; loops = 0 repeats for ever.
QByteArray animation(const std::vector<QImage>& frames, int frameMs, int loops) {
    QByteArray body("WEBP");
    QByteArray vp8x;
    vp8x.append(char(0x02));  // animation
    vp8x.append(QByteArray(3, '\0'));
    put24(vp8x, kWidth - 1);
    put24(vp8x, kHeight - 1);
    putChunk(body, "VP8X", vp8x);
    QByteArray anim;
    put32(anim, 0xFF000000);
    anim.append(char(loops & 0xFF));
    anim.append(char((loops >> 8) & 0xFF));
    putChunk(body, "ANIM", anim);
    for (const QImage& frame : frames) {
        const QByteArray still = encode(frame);
        if (still.isEmpty()) return {};
        QByteArray anmf;
        put24(anmf, 0);
        put24(anmf, 0);
        put24(anmf, kWidth - 1);
        put24(anmf, kHeight - 1);
        put24(anmf, quint32(frameMs));
        anmf.append(char(0x02));  // no blending, no disposal
        anmf.append(imageChunks(still));
        putChunk(body, "ANMF", anmf);
    }
    QByteArray file("RIFF");
    put32(file, quint32(body.size()));
    file.append(body);
    return file;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "zeroing_art: could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zeroing_art <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = write(folder + "zeroing_rest.webp", encode(render(restScene())));
    ok = write(folder + "zeroing_lit.webp", encode(render(litScene()))) && ok;
    constexpr int kDanceFrames = 32;
    std::vector<QImage> dance;
    for (int i = 0; i < kDanceFrames; ++i) dance.push_back(render(danceScene(double(i) / kDanceFrames)));
    ok = write(folder + "zeroing_dance.webp", animation(dance, 70, 0)) && ok;
    constexpr int kSettleFrames = 36;
    std::vector<QImage> settle;
    for (int i = 0; i < kSettleFrames; ++i) settle.push_back(render(settleScene(double(i) / (kSettleFrames - 1))));
    ok = write(folder + "zeroing_settle.webp", animation(settle, 70, 1)) && ok;
    return ok ? 0 : 1;
}
