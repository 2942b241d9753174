/*
 * Tests the drawn parts of the home stage from the inside out: preview drawings, blurred and
 * reduced pictures, projected image sampling, the room's clock and tint, the cards and the dock.
 * Animation time moves through a VirtualScheduler, so a test sets inputs, advances by exact
 * milliseconds and reads the state. Drawing is checked by pixels, with fast routines held against
 * a slow reference or against Qt's own painter. CardRig and DockRig build a card and a dock with
 * what they need, and the sample entries, picked by index, feed both.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMatrix4x4>
#include <QPainterPath>
#include <QMouseEvent>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QPointingDevice>
#include <QTest>
#include <cmath>
#include <deque>
#include <functional>

#include "core/async/detach.h"
#include "screens/initial/stage/card_metrics.h"
#include "screens/initial/stage/stage_card.h"
#include "screens/initial/stage/stage_dock.h"
#include "screens/initial/stage/stage_preview.h"
#include "screens/initial/stage/stage_preview_painters.h"
#include "screens/initial/stage/stage_room.h"
#include "screens/device_control/models/input_equalizer_preset.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "theme/quorvalen_theme.h"
#include "widgets/image_blur.h"
#include "widgets/painted_layer.h"
#include "widgets/projected_image.h"
#include "widgets/projected_rows.h"

namespace quorvalen {
namespace {

using testing::largestChannelDifference;
using testing::LogCapture;
using testing::VirtualScheduler;

std::vector<StageEntry> sampleEntries() {
    // Tests pick these by index: 0 is marked and has both tag and fact, 3 has nothing but a title.
    // The two closing flags are lit and marked.
    return {{StageEntryKind::alignment, "Guided alignment", QString("AI"), QString("Last plan 2 days ago"), {}, false,
             true},
            {StageEntryKind::measurement, "Measurement lab", QString("RTA"), QString("12 measurements"), {}, false,
             false},
            {StageEntryKind::soundProfile, "Sound profile", {}, QString("No test yet"), {}, false, false},
            {StageEntryKind::settings, "Settings", {}, {}, {}, false, false}};
}

// The frozen moment lies at half of the 5200 ms cycle, 2600 ms: the travel is nearly done and the
// meeting has not begun. By 0.56 of the cycle (2912 ms) the meeting is under way, and at 0.95 the
// drawing is fading out.
TEST(StagePreviews, FrozenFramesShowTheirMeaning) {
    const AlignmentCycle frozen = alignmentCycle(StagePreview::kFrozenTime);
    EXPECT_GT(frozen.travel, 0.95);  // the impulses almost on the line
    EXPECT_DOUBLE_EQ(frozen.meeting, 0);  // no band yet
    EXPECT_DOUBLE_EQ(frozen.fade, 1);
    EXPECT_GT(alignmentCycle(0.56 * 5200).meeting, 0);
    EXPECT_LT(alignmentCycle(0.95 * 5200).fade, 1);

    // At the frozen moment the moving curve has to rest exactly on the preset at index 1, in all
    // 28 values, with no blend of a neighbouring preset left in it.
    const std::vector<double> curve = soundProfileTenths(StagePreview::kFrozenTime);
    const std::vector<int>& pop = stageProfilePresets()[1];
    ASSERT_EQ(curve.size(), 28u);
    for (size_t i = 0; i < curve.size(); ++i) EXPECT_DOUBLE_EQ(curve[i], pop[i]);
}

// The alignment drawing stands still before its packets set off and while they meet: every moment of one such
// stretch draws the same pixels and shares one look, and moments of different looks draw differently.
TEST(StagePreviews, MomentsOfOneAlignmentLookDrawAlike) {
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    // Draws on a clear image of its own for each moment, so equality covers every pixel and
    // nothing is carried over from an earlier call.
    const auto drawn = [&](double t) {
        QImage image(260, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AlignmentPreviewPainter(t, theme).paint(painter, QSizeF(image.size()));
        return image;
    };
    const auto look = [&](double t) { return AlignmentPreviewPainter(t, theme).look(); };
    // (start, end) of each still stretch in the 5200 ms cycle, and moving moments between them.
    for (const auto& [from, to] : {std::pair{0.0, 0.22 * 5200}, std::pair{0.62 * 5200, 0.9 * 5200}}) {
        SCOPED_TRACE(from);
        for (const double t : {from + 1, (from + to) / 2, to - 1, to + 5200 * 3 - 1}) {
            EXPECT_EQ(look(t), look(from + 1)) << t;
            EXPECT_EQ(drawn(t), drawn(from + 1)) << t;
        }
    }
    // If the two stretches shared one look, a drawing kept for the first could be shown in place
    // of the second.
    EXPECT_NE(look(100), look(0.7 * 5200));
    EXPECT_NE(drawn(100), drawn(0.7 * 5200));
    // Here 40 ms must change both the look and the pixels, or a caller that redraws on a new look
    // would show a stalled drawing.
    for (const double moving : {0.3 * 5200, 0.55 * 5200, 0.95 * 5200}) {
        EXPECT_NE(look(moving), look(moving + 40)) << moving;
        EXPECT_NE(drawn(moving), drawn(moving + 40)) << moving;
    }
}

TEST(StagePreviews, ProfilePresetsAreTheRoundedInputPresets) {
    const auto& presets = stageProfilePresets();
    const InputEqualizerPresetId ids[] = {InputEqualizerPresetId::rock, InputEqualizerPresetId::pop,
                                          InputEqualizerPresetId::jazz};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(presets[size_t(k)].size(), 28u);
        for (const auto& preset : inputEqualizerPresets()) {
            if (preset.id != ids[k]) continue;
            // The first and last of the 28 bands, 31 and 16000, are compared. The presets hold
            // whole tenths, so a dbAt() of 1.25 would be stored as lround(12.5) = 13.
            EXPECT_EQ(presets[size_t(k)][0], std::lround(preset.dbAt(31) * 10));
            EXPECT_EQ(presets[size_t(k)][27], std::lround(preset.dbAt(16000) * 10));
        }
    }
    EXPECT_NE(presets[0], presets[1]);
}

TEST(StagePreviews, BarsAndKnobsStayInTheirLimits) {
    struct Case {
        double width;
        int bars;
    };
    // The count is held between 18 and 40. 270 px give 30 bars, 9 px each; at that pitch 100 px
    // would have 11 and 500 px 55, and both end at a limit. A width of zero still gives 18.
    for (const Case c : {Case{100, 18}, Case{500, 40}, Case{270, 30}, Case{0, 18}})
        EXPECT_EQ(measurementBarCount(c.width), c.bars) << c.width;
    // Steps of 37 ms walk through 12 seconds, so the samples do not fall on round times alone.
    for (double t = 0; t < 12000; t += 37) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(settingsSliderAt(i, t), 0.06);
            EXPECT_LE(settingsSliderAt(i, t), 0.94);
        }
        for (int i = 0; i < 30; ++i) {
            const double level = measurementLevel(i, 30, t, 1.7);
            EXPECT_GE(level, 0.04);
            EXPECT_LE(level, 1.0);
        }
    }
}

TEST(StagePreviews, AStillDeskStripIsFlatAndPinkToThePlayhead) {
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The false here and in kivoBarLevel() below selects the still strip, whose bars have the
    // level 0.04. On a height of 60 px that is a thin line around y = 30, so the pixels six rows
    // above one bar and six rows below the other stay black.
    KivoPreviewPainter(StagePreview::kFrozenTime, QuorvalenTheme::darkColors(), false).paint(painter, image.size());
    painter.end();
    const QColor pinkBar = image.pixelColor(11, 30);
    EXPECT_GT(pinkBar.red(), 200);
    EXPECT_LT(pinkBar.green(), 120);
    const QColor laterBar = image.pixelColor(151, 30);
    EXPECT_GT(laterBar.blue(), 80);
    EXPECT_LT(laterBar.red(), 60);
    // Flat: nothing a few pixels off the middle line.
    EXPECT_EQ(image.pixelColor(11, 24), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(151, 36), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(kivoBarLevel(5, 1234, false), 0.04);
    EXPECT_GT(kivoBarLevel(5, 1234, true), 0.0);
}

TEST(StagePreviews, TheClockRestartsFromZeroAfterAFreeze) {
    VirtualScheduler scheduler;
    StagePreview preview(scheduler, StageEntryKind::settings);
    // A preview starts frozen at the 2600 ms moment. That moment is a still picture, not a place
    // in the running clock: leaving it sets the time to zero at once, before the first tick. The
    // running times are allowed one 16 ms frame of slack.
    EXPECT_TRUE(preview.frozen());
    EXPECT_DOUBLE_EQ(preview.time(), 2600);
    EXPECT_FALSE(preview.ticking());
    preview.setFrozen(false);
    scheduler.advance(Millis(800));
    EXPECT_NEAR(preview.time(), 800, 16);
    preview.setFrozen(true);
    EXPECT_FALSE(preview.ticking());
    EXPECT_DOUBLE_EQ(preview.time(), 2600);
    preview.setFrozen(false);
    EXPECT_DOUBLE_EQ(preview.time(), 0);
    scheduler.advance(Millis(160));
    EXPECT_NEAR(preview.time(), 160, 16);
}

// The veil and the dock glass blur rows and columns in separate passes: both must spread alike.
TEST(StageBlur, RowsAndColumnsSpreadAlikeAndEdgesHoldTheirColour) {
    for (const double sigma : {1.5, 2.5, 4.5, 12.0}) {
        SCOPED_TRACE(sigma);
        QImage dot(71, 53, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        QPainter block(&dot);
        // The 5 by 5 block is centred on (35, 26), which is also the middle of the 71 by 53 image,
        // so the same distance can be walked in four directions; 24 steps up still end inside, at
        // row 2.
        block.fillRect(QRect(33, 24, 5, 5), QColor(240, 120, 60));
        block.end();
        const QImage blurred = blurImage(dot, sigma);
        EXPECT_GT(qAlpha(blurred.pixel(35, 26)), 0);
        EXPECT_LT(qAlpha(blurred.pixel(35, 26)), 255);
        // The same profile to the right and down, to the left and up (up to rounding).
        for (int d = 0; d <= 24; ++d) {
            // Between the row pass and the column pass the profiles may differ by rounding, hence
            // the 2. Left against right comes from the same pass and has to match exactly.
            EXPECT_NEAR(qAlpha(blurred.pixel(35 + d, 26)), qAlpha(blurred.pixel(35, 26 + d)), 2) << d;
            EXPECT_NEAR(qAlpha(blurred.pixel(35 - d, 26)), qAlpha(blurred.pixel(35, 26 - d)), 2) << d;
            EXPECT_EQ(qAlpha(blurred.pixel(35 + d, 26)), qAlpha(blurred.pixel(35 - d, 26))) << d;
        }

        // A flat colour stays flat up to every edge.
        QImage flat(23, 37, QImage::Format_ARGB32_Premultiplied);
        // If the blur took the outside as clear, the corners would fall below the alpha of 200;
        // the edge colour has to be carried on past the edge instead.
        flat.fill(qRgba(90, 30, 10, 200));
        const QImage still = blurImage(flat, sigma);
        for (const QPoint at : {QPoint(0, 0), QPoint(22, 0), QPoint(0, 36), QPoint(22, 36), QPoint(11, 18)})
            EXPECT_EQ(still.pixel(at), flat.pixel(at)) << at.x() << "," << at.y();
    }
}

// A card-like picture: clear rim, a rounded face of varying colour and alpha, thin lines and text.
QImage cardLikePicture(int rim) {
    // With rim 0 the face reaches the picture's edge, and a larger rim leaves that many clear
    // pixels around it. The projection tests use both, because the sampling there declines
    // pictures without a clear edge.
    QImage picture(180, 130, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(picture.rect()).adjusted(rim, rim, -rim, -rim);
    QLinearGradient gradient(face.topLeft(), face.bottomRight());
    gradient.setColorAt(0, QColor(40, 90, 220, 255));
    gradient.setColorAt(1, QColor(230, 70, 90, 150));
    QPainterPath path;
    path.addRoundedRect(face, 14, 14);
    painter.fillPath(path, gradient);
    // The clip keeps the slanted lines and the text inside the face. They would otherwise run into
    // the rim, and the picture would lose its clear edge.
    painter.setClipPath(path);
    painter.setPen(QPen(Qt::white, 1.2));
    for (int i = 0; i < 20; ++i) painter.drawLine(QPointF(face.left() + 9 * i, face.top()), QPointF(face.left() + 9 * i + 30, face.bottom()));
    painter.drawText(face.adjusted(10, 10, 0, 0), QStringLiteral("Card 12"));
    return picture;
}

// The reduced copy against block means taken pixel by pixel: sizes with and without partial edge blocks, and a part
// renewed after the picture changed there gives what reducing the changed picture whole gives.
TEST(StageReduce, BlocksOfFourAverageAndARenewedPartMatchesAWholeReduce) {
    // The plain reference: it sums a block of up to 16 pixels and divides by 16 even when the edge
    // cuts the block, so missing pixels count as clear. A fully opaque 3 by 2 picture would give
    // one pixel of alpha (6 * 255 + 8) / 16 = 96.
    const auto blockMeans = [](const QImage& image) {
        QImage means((image.width() + 3) / 4, (image.height() + 3) / 4, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < means.height(); ++y)
            for (int x = 0; x < means.width(); ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int v = 4 * y; v < std::min(image.height(), 4 * y + 4); ++v)
                    for (int u = 4 * x; u < std::min(image.width(), 4 * x + 4); ++u) {
                        // Read straight from the scan line, so the stored premultiplied values are
                        // averaged. Averaging unmultiplied colours would give faint pixels too
                        // much weight.
                        const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(v))[u];
                        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                    }
                means.setPixel(x, y, qRgba((sum[0] + 8) / 16, (sum[1] + 8) / 16, (sum[2] + 8) / 16, (sum[3] + 8) / 16));
            }
        return means;
    };
    for (const QSize size : {QSize(180, 130), QSize(183, 129), QSize(3, 2)}) {
        SCOPED_TRACE(size.width());
        // 180 is a multiple of 4 but 130 is not, 183 by 129 is uneven both ways, and 3 by 2 is
        // less than one block. Copying a rectangle wider than the picture fills the extra columns
        // with clear pixels.
        QImage picture = cardLikePicture(9).copy(QRect(QPoint(0, 0), size));
        QImage reduced = reducedByFour(picture);
        EXPECT_EQ(reduced.size(), QSize((size.width() + 3) / 4, (size.height() + 3) / 4));
        // A ratio of a quarter lets the small copy be drawn at the size of the original without a
        // scale set by the caller.
        EXPECT_DOUBLE_EQ(reduced.devicePixelRatio(), 0.25);
        EXPECT_EQ(reduced, blockMeans(picture));
        // Some rows and columns painted again, the part reaching into the edge blocks.
        const QRect part = QRect(size.width() / 3, 1, size.width(), size.height() / 2) & picture.rect();
        QPainter again(&picture);
        again.fillRect(part, QColor(250, 200, 20, 120));
        again.end();
        renewReducedByFour(picture, reduced, part);
        EXPECT_EQ(reduced, reducedByFour(picture));
    }
}

// A 180 by 130 card turned and tilted (degrees) at a depth, centred on a 240 by 180 target.
QTransform cardPlane(double turn, double tilt, double depth) {
    // A point goes through these steps from the last to the first: the card's centre (90, 65)
    // moves to the origin, the card is tilted, turned and pushed back, then seen in perspective
    // and placed at (120, 90).
    QMatrix4x4 m;
    m.translate(120, 90);
    QMatrix4x4 perspective;
    // w becomes 1 - z / 600, so a depth of -240 divides by 1.4 and draws the card at about 0.71 of
    // its size.
    perspective(3, 2) = float(-1.0 / 600);
    m *= perspective;
    m.translate(0, 0, float(depth));
    m.rotate(float(turn), 0, 1, 0);
    m.rotate(float(tilt), 1, 0, 0);
    m.translate(-90, -65);
    // A flat card has z = 0, so the third column falls away, and the resulting z is not needed on
    // a plane. QTransform multiplies row vectors, so the entries go in transposed.
    return QTransform(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
}

// A 240 by 180 target at the pixel ratio, drawn on smoothly through the map at the opacity.
QImage drawnThrough(const QTransform& map, double opacity, qreal ratio, bool antialiased,
                    const std::function<void(QPainter&)>& draw) {
    QImage target(QSize(240, 180) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that the same map fills 240 by 180 units at either ratio;
    // at 2 the image has 480 by 360 pixels.
    target.setDevicePixelRatio(ratio);
    target.fill(QColor(12, 14, 20));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setTransform(map);
    painter.setOpacity(opacity);
    draw(painter);
    return target;
}

TEST(ProjectedImage, DrawsAsQtDoesThroughAnyPerspective) {
    struct Case {
        const char* name;
        double turn, tilt, depth, opacity, ratio;
        QPoint sourceShift;
    };
    const Case cases[] = {
        {"turned left", -46, 0, -240, 1, 1, {}},     {"turned right", 46, 0, -240, 0.6, 1, {}},
        {"slightly", 7, -5, 0, 1, 1, {}},            {"far", -46, 0, -700, 0.35, 1, {}},
        {"part of the picture", 30, 4, -120, 1, 1, {2, 1}},
        {"at twice the pixels", -40, 3, -200, 0.8, 2, {}},
    };
    const QImage picture = cardLikePicture(3);
    for (const Case& c : cases) {
        const QTransform plane = cardPlane(c.turn, c.tilt, c.depth);
        ASSERT_EQ(plane.type(), QTransform::TxProject) << c.name;
        // A shift of (2, 1) takes 2 and 1 pixels off the left and top and 1 and 2 off the right
        // and bottom, which leaves 177 by 127. The part is drawn at its own corner, so it stays
        // where it lies in the whole card.
        const QRect source = picture.rect().adjusted(c.sourceShift.x(), c.sourceShift.y(), -c.sourceShift.y(), -c.sourceShift.x());
        bool resampled = false;
        const auto draw = [&](bool ours) {
            return drawnThrough(plane, c.opacity, c.ratio, true, [&](QPainter& painter) {
                // The return value says whether the picture was resampled here. Without checking
                // it, a silent fall back to drawImage() would compare Qt with itself.
                if (ours) resampled = drawImageProjected(painter, QPointF(source.topLeft()), picture, source);
                else painter.drawImage(QPointF(source.topLeft()), picture, source);
            });
        };
        const QImage qt = draw(false);
        const QImage ours = draw(true);
        EXPECT_TRUE(resampled) << c.name;
        EXPECT_NE(qt, QImage(qt.size(), qt.format())) << c.name;
        EXPECT_LE(largestChannelDifference(qt, ours), 2) << c.name;
    }

    // What is painted opaquely afterwards may be left out: the same final pixels, with less resampled.
    {
        QMatrix4x4 m;
        m.translate(120, 90);
        QMatrix4x4 perspective;
        perspective(3, 2) = float(-1.0 / 600);
        m *= perspective;
        m.translate(0, 0, -240);
        m.rotate(-46, 0, 1, 0);
        m.translate(-90, -65);
        const QTransform plane(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
        // In target pixels, not card coordinates, which is why the transform is reset before the
        // polygon is painted.
        const QPolygonF over{QPointF(70.2, 40.7), QPointF(150.6, 52.1), QPointF(141.3, 150.4), QPointF(64.9, 133.8)};
        const auto draw = [&](const QPolygonF& covered) {
            QImage target(240, 180, QImage::Format_ARGB32_Premultiplied);
            target.fill(QColor(12, 14, 20));
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(plane);
            EXPECT_TRUE(drawImageProjected(painter, QPointF(0, 0), picture, picture.rect(), covered));
            painter.resetTransform();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(200, 40, 90));
            painter.drawPolygon(over);
            return target;
        };
        const QImage whole = draw({});
        // Inside the polygon by half a pixel, where its antialiased fill is opaque.
        const QImage partly = draw(QPolygonF{QPointF(71.2, 41.9), QPointF(149.4, 53.2), QPointF(140.2, 149.2), QPointF(66.0, 132.9)});
        EXPECT_EQ(whole, partly);
        // Covering the whole target leaves the card out beyond the painted polygon too, and the
        // difference shows that the covered area is really skipped.
        EXPECT_NE(draw({}), draw(QPolygonF{QPointF(0, 0), QPointF(240, 0), QPointF(240, 180), QPointF(0, 180)}));
    }

    // A picture inked up to its edge, an affine transform and a plain blit are Qt's own.
    const QImage inked = cardLikePicture(0);
    // In these cases drawImageProjected() returns false yet leaves the picture drawn, pixel for
    // pixel as drawImage() does, so its callers need no second draw. drawImageResampled() differs
    // in this: when it returns false, it has drawn nothing.
    for (const QTransform& transform : {QTransform(0.9, 0.02, 0.0008, 0.05, 0.95, 0.0003, 20, 10, 1),
                                        QTransform(0.8, 0.3, -0.3, 0.8, 40, 10), QTransform()}) {
        bool resampled = false;
        const auto draw = [&](bool ours) {
            QImage target(240, 180, QImage::Format_ARGB32_Premultiplied);
            target.fill(QColor(12, 14, 20));
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(transform);
            if (ours) resampled = drawImageProjected(painter, QPointF(0, 0), inked, inked.rect());
            else painter.drawImage(QPointF(0, 0), inked, inked.rect());
            return target;
        };
        EXPECT_EQ(draw(true), draw(false));
        EXPECT_FALSE(resampled);
    }
}

// Under a scale, rotation or shear a picture with a clear edge is resampled here as Qt draws it; one inked up to its
// edge, or a plain shift, is left to the caller with nothing drawn.
TEST(ProjectedImage, ResampledThroughAnAffineMapAsQtDraws) {
    struct Case {
        const char* name;
        QTransform map;
        double opacity, ratio;
        // Qt's own fetch under a rotation or shear rounds its weights more coarsely than under a scale: apart by
        // up to this much a channel on the picture's sharpest edges.
        int apart;
    };
    // In the first two rows the left factor applies first, so the picture is scaled and then moved
    // in target units. The fractional shifts put the samples between pixels, where the weights
    // matter.
    const Case cases[] = {
        {"enlarged", QTransform::fromScale(1.7, 1.3) * QTransform::fromTranslate(-40.3, -12.6), 1, 1, 2},
        {"reduced", QTransform::fromScale(0.55, 0.6) * QTransform::fromTranslate(30.25, 41.5), 0.7, 1, 2},
        {"turned", QTransform().translate(120.4, 20.2).rotate(33).scale(0.9, 0.8), 1, 1, 8},
        {"sheared at twice the pixels", QTransform(0.9, 0.15, -0.2, 1.05, 40.6, 10.1), 0.5, 2, 8},
    };
    const QImage picture = cardLikePicture(3);
    for (const Case& c : cases) {
        bool resampled = false;
        const auto draw = [&](bool ours) {
            return drawnThrough(c.map, c.opacity, c.ratio, false, [&](QPainter& painter) {
                if (ours) resampled = drawImageResampled(painter, QPointF(0, 0), picture);
                else painter.drawImage(QPointF(0, 0), picture);
            });
        };
        const QImage qt = draw(false);
        const QImage ours = draw(true);
        EXPECT_TRUE(resampled) << c.name;
        EXPECT_NE(qt, QImage(qt.size(), qt.format())) << c.name;
        EXPECT_LE(largestChannelDifference(qt, ours), c.apart) << c.name;
    }
    const QImage inked = cardLikePicture(0);
    // The bare background, against which a refused draw is shown to leave no pixel behind.
    const QImage untouched = drawnThrough(QTransform(), 1, 1, false, [](QPainter&) {});
    for (const auto& drawn : {std::pair(inked, QTransform::fromScale(1.3, 1.1)), std::pair(picture, QTransform::fromTranslate(3.5, 2.25))}) {
        const QImage& picture = drawn.first;
        const QTransform& map = drawn.second;
        bool resampled = true;
        const QImage target = drawnThrough(map, 1, 1, false, [&](QPainter& painter) {
            resampled = drawImageResampled(painter, QPointF(0, 0), picture);
        });
        EXPECT_FALSE(resampled);
        EXPECT_EQ(target, untouched);
    }
}

// Sampled in bands by helpers of the pool before the blits, or on a thread of the pool each band just before its
// blit: the same pixels, also where a covered part is left out.
TEST(ProjectedImage, BandsSampledAloneOrByHelpersGiveTheSamePixels) {
    struct Case {
        double turn, tilt, depth, opacity, ratio;
        bool covered;
    };
    const Case cases[] = {{-46, 0, -240, 1, 1, false}, {46, 3, -240, 0.6, 2, false}, {7, -5, 0, 1, 2, true},
                          {-80, 10, -700, 0.35, 1, false}, {30, 4, -120, 1, 1, true}};
    const QImage picture = cardLikePicture(3);
    const QPolygonF covered{QPointF(71.2, 41.9), QPointF(149.4, 53.2), QPointF(140.2, 149.2), QPointF(66.0, 132.9)};
    for (const Case& c : cases) {
        const auto draw = [&](bool onPool) {
            QImage target(QSize(240, 180) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            target.setDevicePixelRatio(c.ratio);
            target.fill(QColor(12, 14, 20));
            bool resampled = false;
            const auto paint = [&] {
                QPainter painter(&target);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setTransform(cardPlane(c.turn, c.tilt, c.depth));
                painter.setOpacity(c.opacity);
                // The covered polygon is given in device pixels, so it is scaled by the ratio: at
                // 2 the corner (71.2, 41.9) becomes (142.4, 83.8).
                const QPolygonF device = c.covered ? QTransform::fromScale(c.ratio, c.ratio).map(covered) : QPolygonF();
                resampled = drawImageProjected(painter, QPointF(0, 0), picture, picture.rect(), device);
            };
            if (onPool) {
                // The calling thread waits until the job has painted and its painter is gone, so
                // the local variables the job refers to stay alive and the image is not read
                // early.
                QSemaphore done;
                QThreadPool::globalInstance()->start([&] {
                    paint();
                    done.release();
                });
                done.acquire();
            } else {
                paint();
            }
            EXPECT_TRUE(resampled) << c.turn;
            return target;
        };
        const QImage byHelpers = draw(false);
        EXPECT_NE(byHelpers, QImage(byHelpers.size(), byHelpers.format())) << c.turn;
        EXPECT_EQ(draw(true), byHelpers) << c.turn << " " << c.ratio;
    }
}

// Rows that start and end anywhere, through perspectives from slight to steep, parts of the picture and
// pixels whose neighbours lie on and past its clear edge: every path gives the baseline's bits.
TEST(ProjectedImage, EveryRowPathGivesTheBaselinesBits) {
    const QImage picture = cardLikePicture(3);
    struct Case {
        const char* name;
        QTransform plane;
        QRect part;
    };
    const Case cases[] = {{"turned left", cardPlane(-46, 0, -240), picture.rect()},
                          {"turned right", cardPlane(46, 3, -240), picture.rect()},
                          {"slightly", cardPlane(7, -5, 0), picture.rect()},
                          {"far", cardPlane(-80, 10, -700), picture.rect()},
                          {"part", cardPlane(30, 4, -120), picture.rect().adjusted(2, 1, -1, -2)},
                          {"two by two", cardPlane(0, 0, 0), QRect(0, 0, 2, 2)},
                          // Affine maps, which go without the division by w.
                          {"rotated", QTransform().translate(120.4, 20.2).rotate(33).scale(0.9, 0.8), picture.rect()},
                          {"sheared", QTransform(0.9, 0.15, -0.2, 1.05, 40.6, 10.1), picture.rect().adjusted(1, 2, -2, -1)}};
    for (ProjectedRowPath path : {ProjectedRowPath::avx2}) {
        // Running a path the processor lacks would end the test with an illegal instruction, so it
        // is passed over.
        if (!projectedRowPathSupported(path)) continue;
        for (const Case& c : cases) {
            const QTransform inverse = c.plane.inverted();
            // The limits are the last valid column and row, both inclusive: QRect::right() of the
            // 180 px wide picture is 179.
            const ProjectedSource source{picture.constBits(), picture.bytesPerLine(), c.part.left(), c.part.top(),
                                         c.part.right(), c.part.bottom()};
            for (int row = 0; row < 180; row += 7) {
                // Rows are sampled at pixel centres. With y fixed, the three results of the
                // inverse map are linear in x, so each becomes a factor and a constant. The last
                // pair gives w, which stays 1 for affine maps.
                const double y = row + 0.5;
                const ProjectedRowMap map{inverse.m11(), inverse.m21() * y + inverse.dx(), inverse.m12(),
                                          inverse.m22() * y + inverse.dy(), inverse.m13(), inverse.m23() * y + inverse.m33()};
                // The spans hold 240, 1, 13 and 139 pixels. Some divide into groups of eight
                // 32-bit values and others leave a rest, which has to match as well.
                for (const auto& [from, to] : {std::pair(0, 240), std::pair(3, 4), std::pair(5, 18), std::pair(101, 240)}) {
                    // Filled with different values, so a pixel that neither path writes still
                    // fails the comparison.
                    std::vector<quint32> baseline(size_t(to - from), 1), other(size_t(to - from), 2);
                    sampleProjectedRow(ProjectedRowPath::baseline, source, map, 0.5, from, to, baseline.data());
                    sampleProjectedRow(path, source, map, 0.5, from, to, other.data());
                    ASSERT_EQ(baseline, other) << c.name << " row " << row << " from " << from;
                }
            }
        }
    }
}

// A step covers 6 % of what is left: after 40 steps 1 - 0.94^40 is about 0.916. Such a glide would
// keep creeping towards the target, so stepToward() lands on it exactly once the rest is tiny;
// after 200 steps 255 * 0.94^200 is near 0.001.
TEST(StageRoom, TheTintGlidesInFrames) {
    StageTint tint = StageTint::fromColor(Qt::black);
    const StageTint target = StageTint::fromColor(QColor(255, 0, 0));
    for (int frame = 0; frame < 40; ++frame) tint = tint.stepToward(target);
    EXPECT_NEAR(tint.red / 255, 0.92, 0.01);
    int frames = 40;
    // The cap of 1000 ends the loop if the target is not met exactly.
    while (tint.red != target.red && frames < 1000) {
        tint = tint.stepToward(target);
        ++frames;
    }
    EXPECT_EQ(tint.red, 255.0);
    EXPECT_NEAR(frames, 200, 5);
    // The parts are cut to whole numbers and then to their low byte: 300.7 gives 300, and 300 -
    // 256 = 44.
    EXPECT_EQ((StageTint{300.7, 12.2, 0}.withAlpha(1)), QColor(44, 12, 0));
}

TEST(StageRoom, CentreReachAndFloor) {
    StageRoomPainter painter;
    EXPECT_EQ(painter.centerFor({1000, 600}), QPointF(500, 276));
    EXPECT_NEAR(stageReach({1000, 600}), 723, 0.5);
    EXPECT_DOUBLE_EQ(stageFloorRun(1000), 1.2);
    const auto& body = stageSpectrumBody();
    // Of the 57 places, 17 lies at 17/56, about 30 % of the way, and 38 at 38/56, about 68 %.
    EXPECT_GT(body[17], body[0]);  // the broad hump near 30 %
    EXPECT_GT(body[38], body[50]); // the narrow one near 68 %
    for (int k = 0; k < 40; ++k)
        for (int i = 0; i < 57; ++i) EXPECT_GE(stageSpectrumLevel(i, k), 0.0);
}

TEST(StageRoom, QuietStandsAt4000AndResumesFromThere) {
    VirtualScheduler scheduler;
    StageRoom room(scheduler, stageEntryTint(StageEntryKind::alignment), false);
    scheduler.advance(Millis(1000));
    EXPECT_NEAR(room.clock().time(), 1000, 16);
    // Freezing jumps the clock to 4000 whatever it had reached, and unfreezing goes on from there,
    // unlike the previews, which begin again at zero.
    room.setFrozen(true);
    EXPECT_FALSE(room.ticking());
    EXPECT_DOUBLE_EQ(room.clock().time(), 4000);
    // While frozen there are no ticks to glide on, so the new tint has to be taken at once.
    room.setTint(stageEntryTint(StageEntryKind::kivo));
    EXPECT_EQ(room.clock().current(), StageTint::fromColor(stageEntryTint(StageEntryKind::kivo)));
    room.setFrozen(false);
    scheduler.advance(Millis(320));
    EXPECT_NEAR(room.clock().time(), 4320, StageRoom::kFrame.count());
}

// The room ticks about every 33 ms; its tint still glides one step per 16 ms, as many as frames of 16 ms would.
TEST(StageRoom, ThePacedTicksGlideTheTintByTheFramesTheyStandFor) {
    VirtualScheduler scheduler;
    StageRoom room(scheduler, QColor(0, 0, 0), false);
    room.setTint(QColor(255, 0, 0));
    int notices = 0;
    QObject::connect(&room.clock(), &StageRoomClock::changed, [&] { ++notices; });
    // 66 advances of 16 ms make 1056 ms, in which a 33 ms tick comes 32 times. Two glide steps per
    // tick make the 64 that the power below expects: 1 - 0.94^64 is about 0.98.
    for (int i = 0; i < 66; ++i) scheduler.advance(Millis(16));
    EXPECT_EQ(notices, 66 * 16 / 33);
    StageTint glided = StageTint::fromColor(QColor(0, 0, 0));
    const StageTint target = StageTint::fromColor(QColor(255, 0, 0));
    for (int frame = 0; frame < 2 * notices; ++frame) glided = glided.stepToward(target);
    EXPECT_EQ(room.clock().current(), glided);
    EXPECT_NEAR(room.clock().current().red / 255, 1 - std::pow(0.94, 64), 1e-9) << "64 steps in about a second";
}

TEST(StageCardMetrics, SizesStayInTheirLimits) {
    EXPECT_EQ(CardMetrics::of({400, 300}).openSize, 48);
    EXPECT_EQ(CardMetrics::of({400, 320}).openSize, 56);
    // A width of 0 is less than its two paddings of at least 14 px, so the widths left for content
    // and titles have to stop at zero instead of going negative.
    for (double w : {0.0, 40.0, 120.0, 320.0, 640.0, 2000.0}) {
        const CardMetrics m = CardMetrics::of({w, 300});
        EXPECT_GE(m.padding, 14);
        EXPECT_LE(m.padding, 28);
        EXPECT_GE(m.titleSize, 20);
        EXPECT_LE(m.titleSize, 44);
        EXPECT_GE(m.contentWidth, 0);
        EXPECT_GE(m.lyingMetaWidth(), 0);
        EXPECT_GE(m.lyingTitleWidth(), 0);
        EXPECT_GE(m.previewHeight, 58);
    }
}

// The card is built from the scheduler and the preview, so both are declared before it and outlive
// it.
struct CardRig {
    VirtualScheduler scheduler;
    StagePreview preview{scheduler, StageEntryKind::alignment};
    StageCard card;
    explicit CardRig(StageCard::LoopFactory factory = [](const QString& asset) {
        return StageCard::buildLoopController(nullptr, asset);
    })
        : card(scheduler, &preview, std::move(factory)) {}

    StageCard::Inputs inputs(StageEntry entry, QSizeF size, bool front = true) {
        StageCard::Inputs in;
        in.entry = std::move(entry);
        in.size = size;
        in.front = front;
        // The factor keeps a nearly square card lying: 320 by 480 stands, since 480 is above 336,
        // while 60 by 50 does not, since 50 is below 63.
        in.standing = size.height() > 1.05 * size.width();
        // Read from in.entry, because the parameter has been moved from by now.
        in.label = in.entry.title;
        return in;
    }
};

// A lying card goes upright when a single word is too long for its title column. One card gets all
// the inputs in turn, so the choice has to be made anew each time and not kept from the first size
// or title.
TEST(StageCardHud, ALongWordTakesTheUprightHud) {
    CardRig rig;
    StageEntry entry = sampleEntries()[0];
    rig.card.setInputs(rig.inputs(entry, {640, 450}));
    EXPECT_FALSE(rig.card.usesUprightHud());
    entry.title = "Lautsprecherausrichtungsassistent";
    rig.card.setInputs(rig.inputs(entry, {640, 450}));
    EXPECT_TRUE(rig.card.usesUprightHud());
    entry.title = "Align";
    rig.card.setInputs(rig.inputs(entry, {320, 480}));
    EXPECT_TRUE(rig.card.usesUprightHud());  // standing
    rig.card.setInputs(rig.inputs(entry, {60, 50}));
    EXPECT_TRUE(rig.card.usesUprightHud());  // no lying title width at all
}

TEST(StageCardHud, TheTitleShrinksToFitLargeText) {
    CardRig rig;
    StageEntry entry = sampleEntries()[2];
    entry.title = "Sound profile test of the room";
    auto in = rig.inputs(entry, {320, 480});
    in.textScale = 2;
    rig.card.setInputs(in);
    const double base = rig.card.metrics().titleSize;
    const double width = rig.card.metrics().uprightTitleWidth();
    // The result is the largest quarter step that breaks no word: it fits by itself, and 0.25 more
    // does not. Doubled text thus ends somewhere between the base size and twice that.
    const double size = rig.card.titleFontSize(base, width);
    EXPECT_LT(size, 2 * base);
    EXPECT_GE(size, base);
    EXPECT_TRUE(rig.card.fitsWithoutBreakingWords(size, width));
    EXPECT_FALSE(rig.card.fitsWithoutBreakingWords(size + 0.25, width));
    const int fits = rig.card.titleFitCount();
    EXPECT_EQ(rig.card.titleFontSize(base, width), size);
    EXPECT_EQ(rig.card.titleFitCount(), fits);  // cached

    entry.title = "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
    in.entry = entry;
    rig.card.setInputs(in);
    // No readable size lets this word fit into 80 px, so the search ends at its lower limit of 14
    // instead of shrinking the title further.
    EXPECT_DOUBLE_EQ(rig.card.titleFontSize(base, 80), 14);
}

// The stage draws only the inked part of a card's picture: nothing may lie outside it, whatever the
// size and lit state, and it follows each change of them.
TEST(StageCardPicture, TheInkHoldsEveryPixelThroughSizeAndLightChanges) {
    CardRig rig;
    struct Case {
        QSizeF size;
        bool front;
    };
    for (const Case& c : {Case{{640, 450}, true}, Case{{640, 450}, false}, Case{{320, 480}, false},
                          Case{{320, 480}, true}, Case{{785, 485}, true}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2 front %3").arg(c.size.width()).arg(c.size.height()).arg(c.front).toStdString());
        rig.card.setInputs(rig.inputs(sampleEntries()[0], c.size, c.front));
        const QRect ink = rig.card.pictureInk();
        const QImage& picture = rig.card.picture();
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(picture.rect().contains(ink));
        // Keeps the ink from being the whole picture, which would pass the other checks without
        // sparing any drawing.
        EXPECT_LT(ink.width() * ink.height(), picture.width() * picture.height());
        // The card's own box is always inside.
        EXPECT_TRUE(ink.contains(QRect(QPoint(StageCard::kMargin, StageCard::kMargin), c.size.toSize())));
        // The ink is shrunk by 2 px a side before the count, so its own outer ring must be clear
        // as well. That gives the inked part a clear edge, such as the projected sampling needs.
        int outside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!ink.adjusted(2, 2, -2, -2).contains(x, y) && qAlpha(picture.pixel(x, y)) > 0) ++outside;
        EXPECT_EQ(outside, 0);
    }
}

// A picture renewed in place over many changes is the picture a new card draws at once.
TEST(StageCardPicture, ARenewedPictureEqualsAFreshOne) {
    CardRig renewed;
    const StageEntry entry = sampleEntries()[0];
    for (const auto& [size, front] : std::vector<std::pair<QSizeF, bool>>{
             {{640, 450}, true}, {{640, 450}, false}, {{640, 450}, true}, {{500, 400}, true}, {{500, 400}, false}}) {
        renewed.card.setInputs(renewed.inputs(entry, size, front));
        // Takes the picture in the middle of a change, five frames over 80 ms, so a renewal builds
        // on a half-finished one. Pixels left stale outside a renewed part would add up.
        for (int frame = 0; frame < 5; ++frame) {
            renewed.scheduler.advance(Millis(16));
            (void)renewed.card.picture();
        }
    }
    // Lets running transitions end. The fresh card gets no time at all, so a card's first inputs
    // must put it straight into its end state.
    renewed.scheduler.advance(Millis(3000));
    CardRig fresh;
    fresh.card.setInputs(fresh.inputs(entry, {500, 400}, false));
    EXPECT_TRUE(renewed.card.picture() == fresh.card.picture());
}

TEST(StageCardHud, ASideCardLeftOfTheFrontMirrorsItsHud) {
    CardRig rig;
    auto in = rig.inputs(sampleEntries()[1], {640, 450}, false);
    in.onLeft = true;
    rig.card.setInputs(in);
    StageCard::HudLayout hud = rig.card.hudLayout();
    EXPECT_TRUE(hud.mirrored);
    // 320 is the middle of the 640 px card: mirrored, the icon goes right and the open button
    // left. A front card keeps the normal order even with onLeft set, as the last check shows.
    EXPECT_GT(hud.icon.left(), 320);
    EXPECT_LT(hud.open.left(), 320);
    in.onLeft = false;
    rig.card.setInputs(in);
    hud = rig.card.hudLayout();
    EXPECT_FALSE(hud.mirrored);
    EXPECT_LT(hud.icon.left(), 320);
    in.front = true;
    in.onLeft = true;
    rig.card.setInputs(in);
    EXPECT_FALSE(rig.card.hudLayout().mirrored);
}

TEST(StageCardHud, TheMarkBlinksOnlyOnTheFrontWhileNotQuiet) {
    struct Case {
        bool front, quiet, blinking;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                         Case{false, true, false}}) {
        CardRig rig;
        auto in = rig.inputs(sampleEntries()[0], {640, 450}, c.front);
        in.quiet = c.quiet;
        rig.card.setInputs(in);
        EXPECT_EQ(rig.card.markDot().blinking(), c.blinking) << c.front << c.quiet;
        // 600 ms reach the faint part of the blink, below half opacity. Without blinking the dot
        // has to stay fully visible rather than stop at some brightness in between.
        rig.scheduler.advance(Millis(600));
        if (c.blinking) EXPECT_LT(rig.card.markDot().opacity(), 0.5);
        else EXPECT_DOUBLE_EQ(rig.card.markDot().opacity(), 1.0);
    }
}

TEST(StageCardHud, QuietCardsAnimateInNoTime) {
    CardRig rig;
    // Set up as a side card first, so the next inputs are a real change to the front. With quiet
    // in the same call, that change has to be finished before any time passes.
    auto in = rig.inputs(sampleEntries()[1], {640, 450}, false);
    rig.card.setInputs(in);
    in.front = true;
    in.quiet = true;
    rig.card.setInputs(in);
    EXPECT_FALSE(rig.card.animating());
    EXPECT_DOUBLE_EQ(rig.card.textOpacity(), 1);
    EXPECT_DOUBLE_EQ(rig.card.openButton().scale(), 1);
    EXPECT_DOUBLE_EQ(rig.card.posterScale(), 1);
    // Leaving the front without quiet runs over time again: after 1300 ms the open button is gone
    // and the art rests slightly enlarged.
    in.front = false;
    in.quiet = false;
    rig.card.setInputs(in);
    EXPECT_TRUE(rig.card.animating());
    rig.scheduler.advance(Millis(1300));
    EXPECT_FALSE(rig.card.animating());
    EXPECT_DOUBLE_EQ(rig.card.openButton().opacity(), 0);
    EXPECT_DOUBLE_EQ(rig.card.posterScale(), 1.04);
}

// A player whose every step answers from a script.
class ScriptedPlayer : public platform::VideoPlayer {
public:
    struct Log {
        QStringList calls;
    };
    // The log is shared because the card owns and destroys its player, and the tests read the
    // calls after that. failAt is matched against the start of a step's name, so "volume" would
    // match "volume 0".
    ScriptedPlayer(std::shared_ptr<Log> log, std::optional<QString> failAt) : log_(std::move(log)), failAt_(failAt) {}
    // No step waits for anything, so a task is finished when the call returns, and a whole chain
    // of steps runs within one advance of the scheduler.
    QCoro::Task<platform::VideoStepError> initialize() override { co_return step("initialize"); }
    QCoro::Task<platform::VideoStepError> setLooping(bool) override { co_return step("looping"); }
    QCoro::Task<platform::VideoStepError> setVolume(double v) override {
        co_return step(QStringLiteral("volume %1").arg(v));
    }
    QCoro::Task<platform::VideoStepError> play() override { co_return step("play"); }
    QSize videoSize() const override { return {320, 180}; }
    void paint(QPainter& painter, const QRectF& box) override { painter.fillRect(box, Qt::red); }
    void setFrameHandler(std::function<void()>) override {}
    QCoro::Task<platform::VideoStepError> dispose() override { co_return step("dispose"); }

private:
    platform::VideoStepError step(const QString& name) {
        // Logged before the refusal, so the refused step is in the list too.
        log_->calls << name;
        if (failAt_ && name.startsWith(*failAt_)) return QStringLiteral("%1 refused").arg(name);
        return std::nullopt;
    }
    std::shared_ptr<Log> log_;
    std::optional<QString> failAt_;
};

TEST(StageCardLoop, AFailingPlayerLeavesThePosterAndSaysSo) {
    auto log = std::make_shared<ScriptedPlayer::Log>();
    CardRig rig([log](const QString& path) -> std::unique_ptr<platform::VideoPlayer> {
        log->calls << path;
        return std::make_unique<ScriptedPlayer>(log, QString("play"));
    });
    LogCapture capture;
    auto in = rig.inputs(sampleEntries()[0], {640, 450});
    in.loopsAllowed = true;
    rig.card.setInputs(in);
    EXPECT_TRUE(rig.card.loopPending());
    // The loop waits 380 ms after the inputs allow it: nothing may be made at 379, and one more
    // millisecond runs the whole chain. The refused play has to be followed by dispose, or the
    // player would keep its resources.
    rig.scheduler.advance(Millis(379));
    EXPECT_TRUE(log->calls.isEmpty());
    rig.scheduler.advance(Millis(1));
    EXPECT_EQ(log->calls, (QStringList{"assets/video/stage/alinhar.mp4", "initialize", "looping", "volume 0", "play",
                                       "dispose"}));
    EXPECT_TRUE(rig.card.loopFailed());
    EXPECT_FALSE(rig.card.hasLoop());
    EXPECT_FALSE(rig.card.loopShowing());
    EXPECT_TRUE(capture.contains("StageCard: the loop does not play (play refused); the art stays."));
    // No new attempt for this entry.
    rig.card.setInputs(in);
    rig.scheduler.advance(Millis(1000));
    EXPECT_EQ(log->calls.count("initialize"), 1);
}

TEST(StageCardLoop, AWorkingPlayerShowsAndLeavesWithTheFront) {
    auto log = std::make_shared<ScriptedPlayer::Log>();
    CardRig rig([log](const QString&) -> std::unique_ptr<platform::VideoPlayer> {
        return std::make_unique<ScriptedPlayer>(log, std::nullopt);
    });
    auto in = rig.inputs(sampleEntries()[0], {640, 450});
    in.loopsAllowed = true;
    rig.card.setInputs(in);
    rig.scheduler.advance(Millis(400));
    EXPECT_TRUE(rig.card.loopShowing());
    in.front = false;
    // Losing the front must dispose of the player at once, with no time passed.
    rig.card.setInputs(in);
    EXPECT_FALSE(rig.card.hasLoop());
    EXPECT_EQ(log->calls.last(), "dispose");
    // The stage never allows the loop: no player is made.
    CardRig still([log](const QString&) -> std::unique_ptr<platform::VideoPlayer> {
        ADD_FAILURE() << "no player may be made";
        return nullptr;
    });
    // loopsAllowed is left at its default, and the factory reports a failure if a player is asked
    // for during the second that follows.
    still.card.setInputs(still.inputs(sampleEntries()[0], {640, 450}));
    still.scheduler.advance(Millis(1000));
    EXPECT_FALSE(still.card.loopPending());
}

// A mouse move without buttons as the window system delivers it to the dock.
void hover(QWidget* dock, QPointF at) {
    // Sent straight to the dock instead of moving the real pointer, so the result does not depend
    // on where the cursor is on the machine. The global point is derived from the local one to
    // keep both consistent.
    QMouseEvent move(QEvent::MouseMove, at, at, dock->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier,
                     QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(dock, &move);
}

// The dock is a child of host and is deleted with it; the scheduler is declared earlier and
// outlives both.
struct DockRig {
    VirtualScheduler scheduler;
    QWidget host;
    StageDock* dock;
    std::vector<int> picks;
    DockRig() : dock(new StageDock(scheduler, &host)) {
        host.resize(600, 400);
        dock->setLayerParent(&host);
        dock->setOnPick([this](int i) { picks.push_back(i); });
        dock->setEntries(sampleEntries());
        dock->resize(dock->sizeHint());
        dock->move(100, 300);
        host.show();
        host.activateWindow();
        // A widget gets keyboard focus only in an active window, and the tip tests rest on that.
        // EXPECT is used because ASSERT cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
};

TEST(StageDock, RailRowsAndColumns) {
    struct Case {
        double height;
        int rows;
    };
    // A rail of r rows needs 48 r + 4 (r - 1) + 18 px, which is 66, 118 and 170 for one to three
    // rows; a height of 10 still gets one row.
    for (const Case c : {Case{66, 1}, Case{118, 2}, Case{10, 1}, Case{170, 3}})
        EXPECT_EQ(StageDock::railRowsForHeight(c.height), c.rows) << c.height;

    DockRig rig;
    rig.dock->setAxis(Qt::Vertical);
    rig.dock->setRailRows(3);
    const QRectF first = rig.dock->buttonRect(0);
    const QRectF fourth = rig.dock->buttonRect(3);
    EXPECT_EQ(fourth.top(), first.top());
    EXPECT_GT(fourth.left(), first.right());
    EXPECT_EQ(rig.dock->sizeHint(), QSize(2 * 48 + 4 + 18, 3 * 48 + 2 * 4 + 18));
    rig.dock->resize(rig.dock->sizeHint());
    hover(rig.dock, first.center());
    // Four buttons in three rows put the fourth beside the first. Growth depends on the distance
    // along the axis, here the vertical one, so both buttons in the hovered row reach the full
    // 1.42 and the next row gets less.
    EXPECT_NEAR(rig.dock->scaleOf(3), 1.42, 1e-9);
    EXPECT_NEAR(rig.dock->scaleOf(0), 1.42, 1e-9);
    EXPECT_LT(rig.dock->scaleOf(1), 1.42);
}

TEST(StageDock, MetricsFollowAxisLargeAndCompact) {
    struct Case {
        Qt::Orientation axis;
        bool large, compact;
        DockMetrics expected;
    };
    // Compact beats large when both are asked for, and a vertical dock is compact even when large
    // is set.
    const Case cases[] = {{Qt::Horizontal, true, false, DockMetrics::large()},
                          {Qt::Horizontal, true, true, DockMetrics::compact()},
                          {Qt::Horizontal, false, false, DockMetrics::regular()},
                          {Qt::Vertical, true, false, DockMetrics::compact()}};
    for (const Case& c : cases) EXPECT_EQ(DockMetrics::choose(c.axis, c.large, c.compact), c.expected);
}

TEST(StageDock, TheMouseMagnifiesTouchAndQuietNever) {
    DockRig rig;
    const QPoint under = rig.dock->buttonRect(1).center().toPoint();
    hover(rig.dock, under);
    EXPECT_NEAR(rig.dock->scaleOf(1), 1.42, 1e-9);
    EXPECT_GT(rig.dock->scaleOf(2), 1.0);
    QEvent leave(QEvent::Leave);
    // Leaving resets the scales without waiting for the scheduler.
    QApplication::sendEvent(rig.dock, &leave);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rig.dock->scaleOf(i), 1.0);

    // Mouse moves made from touches carry a synthesized source. The dock has to ignore such a
    // move, or a tapped button could stay grown with no leave event to follow.
    QMouseEvent synthesized(QEvent::MouseMove, QPointF(under), QPointF(under), QPointF(rig.dock->mapToGlobal(under)), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier, Qt::MouseEventSynthesizedBySystem);
    QApplication::sendEvent(rig.dock, &synthesized);
    EXPECT_FALSE(rig.dock->mouseAt().has_value());

    rig.dock->setQuiet(true);
    hover(rig.dock, under + QPoint(1, 0));
    EXPECT_DOUBLE_EQ(rig.dock->scaleOf(1), 1.0);
}

// A frame keeps the dock's layer in its last band of rows only where the layer's ink says it stays there.
TEST(StageDock, TheLayerInkHoldsEveryPaintedPixel) {
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        DockRig rig;
        rig.dock->setAxis(axis);
        rig.dock->resize(rig.dock->sizeHint());
        // A grown button and its neighbours, a focus ring with its tip, the first entry's mark.
        hover(rig.dock, rig.dock->buttonRect(1).center());
        auto* focused = rig.dock->findChild<QWidget*>("stage-dock-button-2");
        ASSERT_NE(focused, nullptr);
        focused->setFocus(Qt::TabFocusReason);
        rig.scheduler.advance(Millis(200));
        ASSERT_GT(rig.dock->tipOpacity(2), 0);
        // The layer is far larger than the dock and the origin lies 400 px inside it, so ink that
        // spills over a side is seen and not cut off.
        QImage layer(1200, 900, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        const QPointF origin(400, 400);
        {
            QPainter p(&layer);
            rig.dock->paintLayer(p, origin);
        }
        const QRect ink = inkBounds(layer);
        ASSERT_FALSE(ink.isEmpty());
        // layerInk() is relative to the dock's corner, so it is moved to the origin the layer was
        // painted at. It may be larger than the real ink, but not smaller.
        EXPECT_TRUE(rig.dock->layerInk().translated(origin).contains(QRectF(ink))) << int(axis);
    }
}

TEST(StageDock, ButtonsPickAndShowTheirTips) {
    DockRig rig;
    auto* button = rig.dock->findChild<QWidget*>("stage-dock-button-2");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The click may have given the button focus already, and then setFocus() would send no new
    // event. Clearing it first makes the focus arrive with the Tab reason, which shows the
    // highlight.
    button->clearFocus();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(rig.picks, (std::vector<int>{2, 2}));
    EXPECT_EQ(rig.dock->tipOpacity(2), 0);
    rig.scheduler.advance(Millis(200));
    EXPECT_DOUBLE_EQ(rig.dock->tipOpacity(2), 1);  // the focus highlight shows the tip
    const QRectF tip = rig.dock->tipRect(2);
    EXPECT_NEAR(tip.bottom(), rig.dock->buttonRect(2).top() - 12, 1e-9);
    // The selection moves over time: after 320 ms it is wholly on entry 2, and entry 0 has lost
    // it.
    rig.dock->setFrontIndex(2);
    rig.scheduler.advance(Millis(320));
    EXPECT_DOUBLE_EQ(rig.dock->selectionOf(2), 1);
    EXPECT_DOUBLE_EQ(rig.dock->selectionOf(0), 0);
    EXPECT_TRUE(rig.dock->markPulsing());  // the first entry is marked
    // Quiet stops the pulse at full opacity rather than wherever it was, so a marked entry stays
    // plain to see.
    rig.dock->setQuiet(true);
    EXPECT_FALSE(rig.dock->markPulsing());
    EXPECT_DOUBLE_EQ(rig.dock->markOpacity(), 1);
}

}  // namespace
}  // namespace quorvalen
