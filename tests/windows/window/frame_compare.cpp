// Compares a frame the Windows window painted (its BMP and its steps) with
// the Linux painter's frame of the same steps: outside the texts every pixel
// must be equal (both copy the same decoded pictures); inside a text's area
// the fonts may differ, but the text must be there in its colour. With a
// screen grab it also checks that the window on the screen shows the frame,
// inside the mask and nowhere else.
//
//   pelorix-frame-compare STEPS BMP SKIN_FOLDER OUT.png [SCREEN.png X Y [CONTROL...]]
//
// CONTROL (x,y,width,height in the window) is a child control's place: the
// screen shows the control there, not the frame.
//
// Or whether a screen grab shows a picture (a menu's) with its top-left
// corner at X, Y, its labels and highlighted row aside:
//
//   pelorix-frame-compare --shows SCREEN.png X Y PICTURE

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/window/picture_cache.h"
#include "app/window/skin_painter.h"
#include "skin/step_list_text.h"

namespace {

using namespace pelorix;

int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Decoders may round a JPEG's colours a step apart.
constexpr int kPictureTolerance = 3;
// Where colours change sharply, decoders that upsample the colour planes
// differently (Qt's libjpeg and the Windows codecs) differ more, but a wrong
// picture, part or place differs by far more than this.
constexpr int kEdgeTolerance = 64;
// The share of pixels outside texts that may differ beyond kPictureTolerance,
// and beyond kEdgeTolerance (a stray pixel at the sharpest edges; a wrong
// picture or place gives thousands).
constexpr double kEdgeShare = 0.08;
constexpr double kWrongShare = 0.0001;
// Antialiased glyph edges blend their colour with the picture under them.
constexpr int kTextColourTolerance = 80;

// Most of a menu is its picture; its labels and one highlighted row are not.
constexpr double kShownShare = 0.75;

int Shows(const QString& screenFile, int left, int top, const QString& pictureFile) {
    const QImage screen = QImage(screenFile).convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(pictureFile).convertToFormat(QImage::Format_RGB32);
    if (screen.isNull() || picture.isNull()) {
        std::fprintf(stderr, "cannot read %s or %s\n", qPrintable(screenFile),
                     qPrintable(pictureFile));
        return 2;
    }
    long same = 0;
    long all = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint at(left + x, top + y);
            ++all;
            if (screen.rect().contains(at) &&
                ChannelDistance(screen.pixel(at), picture.pixel(x, y)) <= kPictureTolerance)
                ++same;
        }
    }
    const double share = all == 0 ? 0 : static_cast<double>(same) / static_cast<double>(all);
    std::printf("%.0f%% of the picture's %ld pixels shown at %d,%d\n", share * 100, all, left, top);
    return share >= kShownShare ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 6 && std::string(argv[1]) == "--shows") {
        return Shows(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     QString::fromLocal8Bit(argv[5]));
    }
    if (argc != 5 && argc < 8) {
        std::fprintf(stderr,
                     "usage: %s STEPS BMP SKIN_FOLDER OUT.png [SCREEN.png X Y [CONTROL...]]\n",
                     argv[0]);
        return 2;
    }
    QFile stepsFile(QString::fromLocal8Bit(argv[1]));
    if (!stepsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const auto steps = ParseSteps(stepsFile.readAll().toStdString());
    if (!steps || steps->empty()) {
        std::fprintf(stderr, "no steps in %s\n", argv[1]);
        return 2;
    }
    const QImage windows =
        QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (windows.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const QString skinFolder = QString::fromLocal8Bit(argv[3]);

    PictureCache pictures(skinFolder);
    QFont font;
    font.setPixelSize(13);
    QImage linux;
    ResetFrame(linux, windows.size(), 1);
    ExecuteFrame(linux, *steps, pictures, font);

    // The areas where fonts may differ: each text's region and the pixels
    // the Linux glyphs touch, with room for a wider face.
    SkinPainter painter(pictures);
    painter.SetFont(font);
    QRegion textArea;
    int textsMissing = 0;
    for (const DrawStep& step : *steps) {
        if (step.kind != DrawStepKind::Text || step.text.empty())
            continue;
        const QRect region(step.region.x, step.region.y, step.region.width, step.region.height);
        const QRect area = (region | painter.Bounds(step)).adjusted(-6, -4, 6, 4);
        textArea += area;
        // The text is there: some pixel of the area has the text's colour,
        // where the Linux frame without texts has none in that place.
        const QRgb colour = qRgb(step.colour.red, step.colour.green, step.colour.blue);
        bool found = false;
        const QRect inside = area & windows.rect();
        for (int y = inside.top(); y <= inside.bottom() && !found; ++y) {
            for (int x = inside.left(); x <= inside.right() && !found; ++x) {
                found = ChannelDistance(windows.pixel(x, y), colour) < kTextColourTolerance &&
                        ChannelDistance(linux.pixel(x, y), colour) >= kTextColourTolerance;
            }
        }
        if (!found) {
            ++textsMissing;
            std::fprintf(stderr, "text \"%s\" not drawn in %d,%d %dx%d\n", step.text.c_str(),
                         region.x(), region.y(), region.width(), region.height());
        }
    }

    // Left the Linux frame, right the Windows one, below the differences in red.
    QImage out(windows.width() * 2, windows.height() * 2, QImage::Format_RGB32);
    out.fill(Qt::black);
    {
        QPainter p(&out);
        p.drawImage(0, 0, linux);
        p.drawImage(windows.width(), 0, windows);
        p.setOpacity(0.3);
        p.drawImage(0, windows.height(), windows);
    }
    long compared = 0;
    long differing = 0;  // beyond the rounding of a decoder
    long wrong = 0;      // beyond what any decoder does
    for (int y = 0; y < windows.height(); ++y) {
        for (int x = 0; x < windows.width(); ++x) {
            if (textArea.contains(QPoint(x, y)))
                continue;
            ++compared;
            const int distance = ChannelDistance(linux.pixel(x, y), windows.pixel(x, y));
            if (distance > kEdgeTolerance)
                ++wrong;
            if (distance > kPictureTolerance) {
                ++differing;
                out.setPixel(x, windows.height() + y, qRgb(255, 0, 0));
            }
        }
    }
    std::printf(
        "frame %dx%d, %zu steps: of %ld pixels outside texts %ld differ by more than "
        "%d, %ld by more than %d; %d texts missing\n",
        windows.width(), windows.height(), steps->size(), compared, differing, kPictureTolerance,
        wrong, kEdgeTolerance, textsMissing);

    long screenDiffering = 0;
    if (argc >= 8) {
        const QImage screen =
            QImage(QString::fromLocal8Bit(argv[5])).convertToFormat(QImage::Format_RGB32);
        const int left = std::atoi(argv[6]);
        const int top = std::atoi(argv[7]);
        QRegion shape = MaskRegionOf(QImage(skinFolder + QStringLiteral("/main_mask.jpg")));
        QRegion controls;
        for (int i = 8; i < argc; ++i) {
            int x = 0;
            int y = 0;
            int w = 0;
            int h = 0;
            if (std::sscanf(argv[i], "%d,%d,%d,%d", &x, &y, &w, &h) == 4)
                controls += QRect(x, y, w, h);
        }
        long inside = 0;
        long outsideShown = 0;
        for (int y = 0; y < windows.height(); ++y) {
            for (int x = 0; x < windows.width(); ++x) {
                const QPoint at(left + x, top + y);
                if (!screen.rect().contains(at))
                    continue;
                const QRgb shown = screen.pixel(at);
                if (controls.contains(QPoint(x, y)))
                    continue;
                if (shape.contains(QPoint(x, y))) {
                    ++inside;
                    if (ChannelDistance(shown, windows.pixel(x, y)) > kPictureTolerance)
                        ++screenDiffering;
                } else if (shown != qRgb(0, 0, 0) && shown == windows.pixel(x, y) &&
                           windows.pixel(x, y) != qRgb(0, 0, 0)) {
                    ++outsideShown;  // the frame shows where the shape cuts it away
                }
            }
        }
        std::printf(
            "screen at %d,%d: %ld of %ld pixels inside the shape differ from the "
            "frame, %ld outside it show the frame\n",
            left, top, screenDiffering, inside, outsideShown);
        screenDiffering += outsideShown;
        if (inside == 0)
            screenDiffering = 1;
    }
    if (!out.save(QString::fromLocal8Bit(argv[4])))
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
    const bool same =
        static_cast<double>(wrong) <= kWrongShare * static_cast<double>(compared) &&
        static_cast<double>(differing) <= kEdgeShare * static_cast<double>(compared) &&
        textsMissing == 0 && screenDiffering == 0;
    std::printf("%s\n", same ? "same frame" : "frames differ");
    return same ? 0 : 1;
}
