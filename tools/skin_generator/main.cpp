// pelorix-skin-generator LAYOUT_DIR OUT_DIR: draws every picture of the skin
// from the layout files under LAYOUT_DIR (INI_CN and INI_EN) into OUT_DIR.

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <iostream>
#include <iterator>

#include "tools/skin_generator/skin_art.h"
#include "tools/skin_generator/skin_model.h"

namespace {

// Quality on QImageWriter's scale of 0 to 100. Pictures flagged as masks get the higher value, so
// their shapes lose less to JPEG compression.
constexpr int kPictureQuality = 92;
constexpr int kMaskQuality = 98;

}  // namespace

int main(int argc, char** argv) {
    using namespace pelorix;
    using namespace pelorix::skin_generator;
    if (argc != 3) {
        std::cerr << "usage: pelorix-skin-generator LAYOUT_DIR OUT_DIR\n";
        return 2;
    }
    // Pictures only: no display is needed or wanted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to exist before RenderSkin runs, because painting text needs the font system it sets up.
    // Its constructor reads QT_QPA_PLATFORM, so the variable must be set before this line.
    QGuiApplication app(argc, argv);

    const std::string layoutDir = argv[1];
    SkinModel english;
    SkinModel chinese;
    std::string error;
    // The test stops at the first failure, so the error printed belongs to the layout that failed
    // first.
    if (!LoadSkinModel(layoutDir, Language::English, english, &error) ||
        !LoadSkinModel(layoutDir, Language::Chinese, chinese, &error)) {
        std::cerr << "pelorix-skin-generator: " << error << "\n";
        return 1;
    }
    // One set of pictures serves both languages.
    if (const std::string difference = CompareGeometry(english, chinese); !difference.empty()) {
        std::cerr << "pelorix-skin-generator: the Chinese and English layouts differ: "
                  << difference << "\n";
        return 1;
    }

    // Each picture at 1x, and at 2x for screens of a higher pixel ratio.
    std::vector<NamedPicture> pictures;
    // Only the English model is drawn, which is enough once CompareGeometry has found no
    // difference. Unknown kinds are gathered over a whole pass and printed together, and at that
    // point no file has been written.
    for (const int scale : {1, 2}) {
        std::vector<std::string> unknownKinds;
        std::vector<NamedPicture> drawn = RenderSkin(english, scale, &unknownKinds);
        if (!unknownKinds.empty()) {
            for (const std::string& kind : unknownKinds)
                std::cerr << "pelorix-skin-generator: unknown control kind \"" << kind << "\"\n";
            return 1;
        }
        std::move(drawn.begin(), drawn.end(), std::back_inserter(pictures));
    }

    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The path "." makes the output folder itself with any missing parents, and succeeds if it
    // already exists.
    if (!out.mkpath(".")) {
        std::cerr << "pelorix-skin-generator: cannot create " << argv[2] << "\n";
        return 1;
    }
    // The first failed write ends the run; pictures written before it stay on disk.
    for (const NamedPicture& picture : pictures) {
        const QString path = out.filePath(QString::fromStdString(picture.fileName));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(picture.mask ? kMaskQuality : kPictureQuality);
        writer.setOptimizedWrite(true);
        if (!writer.write(picture.image)) {
            std::cerr << "pelorix-skin-generator: cannot write " << path.toStdString() << ": "
                      << writer.errorString().toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
