/*
 * Checks a cache that paints a widget's face from a stored picture, and the search for the inked
 * rectangle of an image. A test widget counts how often its drawing callback runs while a striped
 * parent changes behind it; a grab() of the parent repaints both, so the count tells a stored
 * picture from a fresh one. Further tests compare a stored face with direct drawing, press and
 * restyle the real home buttons, and hold inkBounds() against a plain scan of the pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <functional>

#include "screens/initial/home_main_button.h"
#include "screens/initial/home_round_button.h"
#include "stage_rig.h"
#include "support/screenshots.h"
#include "widgets/kept_paint.h"
#include "widgets/painted_layer.h"

namespace quorvalen {
namespace {

using testing::largestChannelDifference;
using testing::ThemedHost;
using testing::VirtualScheduler;

// Translucent antialiased shapes over a striped page: what a face over the moving stage draws.
void drawFace(QPainter& p, const QColor& colour) {
    p.setPen(QPen(QColor(250, 240, 230, 120), 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3.5, 4.5, 70, 30), 12, 12);
    p.setBrush(QColor(20, 200, 180, 90));
    p.drawEllipse(QPointF(60, 20), 14, 11);
}

// draws counts real runs of the callback, while kept.made() and kept.kept() report the cache's own
// view. The fields that shape the face are public so that a test can change one without touching
// the key.
class KeptFace : public QWidget {
public:
    explicit KeptFace(QWidget* parent, int keep = 1) : QWidget(parent), kept(keep) { resize(80, 40); }
    QString key = QStringLiteral("a");
    QColor colour{240, 180, 90, 200};
    int draws = 0;
    KeptPaint kept;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The callback runs when the cache has no picture for this key at the widget's current
        // size. It draws with the painter it is handed, not with p.
        kept.paint(p, *this, key, [this](QPainter& q) {
            ++draws;
            drawFace(q, colour);
        });
    }
};

class Striped : public QWidget {
public:
    int phase = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The phase shifts the red of the stripes, which runs from 30 to 86 in steps of 7, and odd
        // phases add a dark veil, so consecutive grabs show a different page.
        for (int y = 0; y < height(); y += 4) p.fillRect(0, y, width(), 2, QColor(30 + 7 * ((y / 4 + phase) % 9), 40, 60));
        p.fillRect(0, 0, width(), height(), QColor(0, 0, 0, phase % 2 ? 40 : 0));
    }
};

TEST(KeptPaint, MadeOncePerKeySizeAndRatioWhileThePageBehindMoves) {
    Striped page;
    page.resize(120, 60);
    auto* face = new KeptFace(&page);
    face->move(17, 9);
    page.grab();
    EXPECT_EQ(face->draws, 1);
    // The page behind moves: the face is painted again from its picture.
    for (int i = 1; i <= 3; ++i) {
        page.phase = i;
        page.grab();
    }
    EXPECT_EQ(face->draws, 1);
    EXPECT_EQ(face->kept.made(), 1);

    struct Case {
        const char* name;
        std::function<void()> change;
        int draws;
    };
    // The counts run on from one row to the next, so the order matters. The last row pins the
    // contract: the cache cannot see what the callback reads, so whatever changes the look has to
    // change the key too.
    const Case cases[] = {
        {"the same key again", [&] { face->key = QStringLiteral("a"); }, 1},
        {"a new key", [&] { face->key = QStringLiteral("pressed"); }, 2},
        {"a new size", [&] { face->resize(90, 40); }, 3},
        {"nothing", [] {}, 3},
        {"the colour without a new key is not seen", [&] { face->colour = Qt::red; }, 3},
    };
    for (const Case& c : cases) {
        c.change();
        page.grab();
        EXPECT_EQ(face->draws, c.draws) << c.name;
    }
}

// A face that cycles through a few looks keeps a picture of each, up to its number; then the oldest goes.
TEST(KeptPaint, KeepsSeveralLooksAndLetsTheOldestGoFirst) {
    Striped page;
    page.resize(120, 60);
    auto* face = new KeptFace(&page, 2);
    face->move(17, 9);
    struct Step {
        const char* key;
        int draws;
    };
    // With room for two, c drops a, the first one made. Showing b again does not refresh it: the
    // next a drops b although c was shown less recently, so c is still a hit at 4 and b has to be
    // drawn again at 5.
    const Step steps[] = {{"a", 1}, {"b", 2}, {"a", 2}, {"b", 2}, {"c", 3}, {"b", 3}, {"a", 4}, {"c", 4}, {"b", 5}};
    for (const Step& step : steps) {
        face->key = QString::fromLatin1(step.key);
        page.grab();
        EXPECT_EQ(face->draws, step.draws) << step.key;
        EXPECT_LE(face->kept.kept(), 2);
    }
    // A resize makes the pictures of the old size useless, so one picture is left and not two.
    face->resize(90, 40);
    face->key = QStringLiteral("c");
    page.grab();
    EXPECT_EQ(face->draws, 6) << "another size draws every look again";
    EXPECT_EQ(face->kept.kept(), 1);
}

// Kept or drawn at once, the face over the page has the same pixels up to the rounding of its layers.
TEST(KeptPaint, ThePictureLooksAsTheShapesDrawnAtOnce) {
    Striped page;
    page.resize(120, 60);
    page.phase = 3;
    auto* face = new KeptFace(&page);
    face->move(17, 9);
    const QImage kept = page.grab().toImage();
    QImage direct = page.grab().toImage();
    {
        // The face is hidden to get the bare page, then drawn onto it at its own offset with
        // antialiasing set by hand, since drawFace leaves that to its caller.
        face->hide();
        direct = page.grab().toImage();
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(17, 9);
        drawFace(p, face->colour);
    }
    EXPECT_LE(largestChannelDifference(kept, direct), 2);
}

TEST(KeptPaint, HomeButtonsRenewTheirPictureOnPressAndTheme) {
    initStageAssets();
    // Held still for the whole test, so a difference between two grabs comes from the press, the
    // label or the theme and not from elapsed time.
    VirtualScheduler scheduler;
    ThemedHost host(true);
    host.resize(420, 200);
    auto* round = new HomeRoundButton(LineIconKind::language, QStringLiteral("Language"), &host);
    round->move(20, 20);
    round->setTap([] {});
    auto* main = new HomeMainButton(scheduler, LineIconKind::login, QStringLiteral("Login"), &host);
    main->setTap([] {});
    main->setGeometry(80, 100, main->sizeHint().width(), main->sizeHint().height());
    host.show();
    const QImage rest = host.grab().toImage();
    EXPECT_EQ(host.grab().toImage(), rest) << "a picture drawn again is the same";

    // The point lies inside the round button. The release must bring back the exact resting
    // pixels, not merely similar ones.
    QTest::mousePress(round, Qt::LeftButton, {}, QPoint(24, 24));
    const QImage pressed = host.grab().toImage();
    EXPECT_NE(pressed, rest);
    QTest::mouseRelease(round, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_EQ(host.grab().toImage(), rest);

    main->setLabel(QStringLiteral("Entrar"));
    const QImage relabelled = host.grab().toImage();
    EXPECT_NE(relabelled, rest);
    // The buttons get no call of their own here; the host's theme change has to reach them and
    // renew their pictures.
    host.setDark(false);
    const QImage light = host.grab().toImage();
    EXPECT_NE(light, relabelled) << "the light theme's faces";
    ASSERT_TRUE(testing::saveScreenshot(&host, "home_kept_buttons_light"));
}

// The ink of a picture, against every pixel read one by one.
TEST(InkBounds, HoldsEveryInkedPixelAndNoClearRow) {
    // Unites one-pixel rectangles, starting from a null one, so a clear image gives QRect(). Alpha
    // alone decides: a black pixel with alpha 1 is ink.
    const auto everyPixel = [](const QImage& image) {
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) ink |= QRect(x, y, 1, 1);
        return ink;
    };
    struct Case {
        const char* name;
        std::function<void(QImage&)> draw;
    };
    const Case cases[] = {
        {"clear", [](QImage&) {}},
        {"one pixel", [](QImage& i) { i.setPixel(7, 11, qRgba(0, 0, 0, 1)); }},
        {"one corner", [](QImage& i) { i.setPixel(i.width() - 1, i.height() - 1, qRgba(9, 9, 9, 9)); }},
        {"the first row", [](QImage& i) { i.setPixel(0, 0, qRgba(255, 255, 255, 255)); }},
        {"far left below, far right above",
         [](QImage& i) {
             // The four sides come from four different rows: top 2, right 38 in row 9, left 1 in
             // row 20 and bottom 25, which gives QRect(1, 2, 38, 24). A search that stops widening
             // after the first inked row would miss this.
             i.setPixel(30, 2, qRgba(5, 5, 5, 5));
             i.setPixel(1, 20, qRgba(5, 5, 5, 5));
             i.setPixel(38, 9, qRgba(5, 5, 5, 5));
             i.setPixel(12, 25, qRgba(5, 5, 5, 5));
         }},
        {"an antialiased shape",
         [](QImage& i) {
             QPainter p(&i);
             p.setRenderHint(QPainter::Antialiasing);
             p.setBrush(QColor(200, 90, 40, 120));
             p.setPen(Qt::NoPen);
             p.drawEllipse(QPointF(17.3, 14.6), 9.2, 6.1);
         }},
    };
    for (const Case& c : cases) {
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        c.draw(image);
        EXPECT_EQ(inkBounds(image), everyPixel(image)) << c.name;
    }
    EXPECT_EQ(inkBounds(QImage()), QRect());
}

}  // namespace
}  // namespace quorvalen
