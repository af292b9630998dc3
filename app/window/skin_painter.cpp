/*
 * Draws lists of steps, each a picture copy or a text, in list order, so later steps lie over
 * earlier ones. A caller can draw the whole list, or compute each step's bounds, compare two lists
 * for the rectangles that changed, and draw only the steps meeting those. Texts go through a label
 * cache that shapes each string once per font, so a font has to be set before any text is measured
 * or drawn. Pictures come from the shared picture cache, which may return just a part of a picture
 * together with where that part begins.
 */
#include "app/window/skin_painter.h"

#include <QFontMetrics>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

#include "skin/frame_diff.h"
#include "skin/mask_region.h"

namespace pelorix {

// setRects takes the list as it stands, without sorting or merging, so the mask's rectangles must
// already be in QRegion's order: top to bottom in bands, left to right, none overlapping.
QRegion ToQRegion(const MaskRegion& region) {
    QList<QRect> rects;
    rects.reserve(static_cast<qsizetype>(region.rects.size()));
    for (const SkinRegion& r : region.rects)
        rects.append(QRect(r.x, r.y, r.width, r.height));
    QRegion result;
    result.setRects(rects.constData(), static_cast<int>(rects.size()));
    return result;
}

QRegion MaskRegionOf(const QImage& mask) {
    // Fixes the layout at three bytes a pixel whatever format the mask has. Lines are padded to
    // four bytes (5 pixels take 16 bytes, not 15), so the line length is passed along with the
    // width.
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    const std::span<const std::uint8_t> bytes(rgb.constBits(),
                                              static_cast<std::size_t>(rgb.sizeInBytes()));
    return ToQRegion(BuildMaskRegion(bytes, rgb.width(), rgb.height(),
                                     static_cast<std::size_t>(rgb.bytesPerLine())));
}

void ResetFrame(QImage& frame, QSize size, qreal devicePixelRatio) {
    // Rounded to whole device pixels: 101 x 50 at a ratio of 1.5 gives 152 x 75.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    // The size alone does not tell: 200 x 100 at ratio 1 and 100 x 50 at ratio 2 have the same
    // pixels but different logical sizes.
    if (frame.size() != pixels || frame.devicePixelRatio() != devicePixelRatio) {
        frame = QImage(pixels, QImage::Format_RGB32);
        frame.setDevicePixelRatio(devicePixelRatio);
    }
    frame.fill(Qt::black);
}

void LabelCache::SetFont(const QFont& font) {
    // A height of 0 marks the first call, where font may equal the default font_ although nothing
    // has been measured yet.
    if (font == font_ && height_ != 0)
        return;
    font_ = font;
    otherScriptFont_ = font;
    otherScriptFont_.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font_);
    height_ = metrics.height();
    ascent_ = metrics.ascent();
    // Ends the life of every Label reference handed out by Get, so none may be kept across a font
    // change.
    labels_.clear();
}

bool LabelCache::OwnScriptOf(const QString& text) const {
    // The font itself, not its fallbacks (which QFontMetrics::inFontUcs4 would ask).
    const QRawFont primary = QRawFont::fromFont(font_);
    // One supported character is enough, so a mixed text stays with font_. Spaces do not count, as
    // a font may have them without having the script.
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isSpace(c) && primary.supportsCharacter(c))
            return true;
    }
    return text.trimmed().isEmpty();
}

// The reference survives later insertions, because an unordered_map does not move its elements
// when it grows; only SetFont invalidates it.
LabelCache::Label& LabelCache::Get(const std::string& utf8) {
    auto it = labels_.find(utf8);
    if (it != labels_.end())
        return it->second;
    const QString text = QString::fromStdString(utf8);
    Label label;
    const QFont& font = OwnScriptOf(text) ? font_ : otherScriptFont_;
    const QFontMetrics metrics(font);
    label.width = metrics.horizontalAdvance(text);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    label.ascent = line.isValid() ? line.ascent() : 0;
    label.runs = layout.glyphRuns();
    // Starts from the advance and line height, then grows by each run's outline, since glyphs can
    // reach outside that box. The runs get the same vertical shift as in DrawGlyphs.
    QRectF ink(0, 0, label.width, height_);
    for (const QGlyphRun& run : label.runs)
        ink |= run.boundingRect().translated(0, ascent_ - label.ascent);
    // Antialiasing reaches a pixel past the outlines.
    label.ink = ink.toAlignedRect().adjusted(-2, -2, 2, 2);
    return labels_.emplace(utf8, std::move(label)).first->second;
}

// Aligns labels on font_'s baseline even if another font shaped them: with ascent_ 12 and a label
// ascent of 15, the runs are placed 3 pixels higher, and their baseline lands 12 below topLeft.
void LabelCache::DrawGlyphs(QPainter& painter, const Label& label, QPoint topLeft,
                            QRgb colour) const {
    painter.setPen(QColor::fromRgb(colour));
    // The skin places a text by its top-left corner; the baseline lies the
    // font's ascent below it.
    const QPointF at(topLeft.x(), topLeft.y() + ascent_ - label.ascent);
    for (const QGlyphRun& run : label.runs)
        painter.drawGlyphRun(at, run);
}

// The reference holds only until another colour or ratio is added for the same label, as the
// vector may then move its images.
const QImage& LabelCache::Drawn(Label& label, QRgb colour, qreal ratio) {
    for (const Label::Drawn& d : label.drawn) {
        if (d.colour == colour && d.ratio == ratio)
            return d.image;
    }
    QImage image((QSizeF(label.ink.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Shifts the text so that ink's corner falls on the image's corner: with ink starting at
        // (-2, -2), the text's top-left goes to (2, 2).
        DrawGlyphs(painter, label, QPoint(-label.ink.x(), -label.ink.y()), colour);
    }
    label.drawn.push_back({colour, ratio, std::move(image)});
    return label.drawn.back().image;
}

// A copy is never scaled, so its target has the source's size. For a text this shapes the label if
// it is new.
QRect SkinPainter::Bounds(const DrawStep& step) {
    if (step.kind == DrawStepKind::Copy)
        return QRect(step.target.x, step.target.y, step.source.width, step.source.height);
    const LabelCache::Label& label = labels_.Get(step.text);
    const SkinPoint origin =
        TextOrigin(step.region, label.width, labels_.height(), step.leftAligned);
    return label.ink.translated(origin.x, origin.y);
}

QRect SkinPainter::Covered(const DrawStep& step, qreal devicePixelRatio) {
    if (step.kind != DrawStepKind::Copy)
        return {};
    const QRect source(step.source.x, step.source.y, step.source.width, step.source.height);
    QPoint origin;
    const QImage& picture =
        pictures_.GetPart(QString::fromStdString(step.picture), devicePixelRatio, source, origin);
    // The part may be larger than asked for. One beginning at (100, 40) with 100 x 60 pixels at 2x
    // spans 50 x 30 logical pixels, which contains a source of 20 x 20 at (110, 45).
    const QRect logical(origin, picture.deviceIndependentSize().toSize());
    if (picture.isNull() || !logical.contains(source))
        return {};
    return QRect(step.target.x, step.target.y, step.source.width, step.source.height);
}

std::vector<QRect> SkinPainter::BoundsOf(const std::vector<DrawStep>& steps) {
    std::vector<QRect> bounds;
    bounds.reserve(steps.size());
    for (const DrawStep& step : steps)
        bounds.push_back(Bounds(step));
    return bounds;
}

// Removed indices refer to the first list and added ones to the second. A removed step's old place
// needs repainting to bring back what lay under it. The rectangles may overlap.
std::vector<QRect> SkinPainter::Damage(const std::vector<DrawStep>& before,
                                       const std::vector<QRect>& beforeBounds,
                                       const std::vector<DrawStep>& after,
                                       const std::vector<QRect>& afterBounds) {
    const StepDiff diff = ChangedSteps(before, after);
    std::vector<QRect> damage;
    damage.reserve(diff.removed.size() + diff.added.size());
    for (std::size_t i : diff.removed)
        damage.push_back(beforeBounds[i]);
    for (std::size_t i : diff.added)
        damage.push_back(afterBounds[i]);
    return damage;
}

qreal SkinPainter::RatioOf(QPainter& painter) {
    // A painter without a device counts as ratio 1.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Fractional ratios draw the 2x pictures scaled down.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != 1);
    return ratio;
}

void SkinPainter::ExecuteIn(QPainter& painter, const std::vector<DrawStep>& steps,
                            const std::vector<QRect>& bounds, const QRect& clip, qreal ratio) {
    // One rectangle for a clip: under it the raster engine copies pictures
    // line by line, where a clip of several rectangles makes it blend span by
    // span (and, for tall copies, on its thread pool).
    painter.setClipRect(clip);
    meeting_.clear();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // bounds must come from the same list as steps, since both are read with one index.
        if (bounds[i].intersects(clip))
            meeting_.push_back(i);
    }
    for (std::size_t n = 0; n < meeting_.size(); ++n) {
        const DrawStep& step = steps[meeting_[n]];
        if (step.kind != DrawStepKind::Copy) {
            DrawText(painter, step, ratio);
            continue;
        }
        // Only the piece inside the clip is copied: bounds of 200 x 100 at (0, 0) and a clip of
        // 100 x 100 at (150, 80) leave 50 x 20 at (150, 80).
        const QRect part = bounds[meeting_[n]] & clip;
        // A copy a later one paints over wholly (the page's picture under a
        // lit button) is not drawn at all.
        const bool hidden = std::any_of(meeting_.begin() + static_cast<std::ptrdiff_t>(n) + 1,
                                        meeting_.end(), [&](std::size_t j) {
                                            // Lying over the part is not enough. If the later
                                            // picture is missing or too small, Covered returns an
                                            // empty rectangle and this copy is still drawn;
                                            // otherwise old pixels would show there.
                                            return steps[j].kind == DrawStepKind::Copy &&
                                                   bounds[j].contains(part) &&
                                                   Covered(steps[j], ratio) == bounds[j];
                                        });
        if (hidden)
            continue;
        // Leads from target to source coordinates: with source (300, 0) and target (10, 20) the
        // shift is (290, -20), so a part at (15, 25) is read from (305, 5).
        const QPoint shift(step.source.x - step.target.x, step.source.y - step.target.y);
        DrawCopy(painter, step, part.translated(shift), part, ratio);
    }
}

void SkinPainter::DrawCopy(QPainter& painter, const DrawStep& step, const QRect& source,
                           const QRect& target, qreal ratio) {
    QPoint origin;
    // The whole step's rectangle picks the part, so every piece of one step
    // comes from the same image.
    const QImage& image = pictures_.GetPart(
        QString::fromStdString(step.picture), ratio,
        QRect(step.source.x, step.source.y, step.source.width, step.source.height), origin);
    if (image.isNull())
        return;  // a missing picture leaves its part as it is
    // Steps are in logical pixels of the whole picture; a 2x picture's
    // source rectangle is twice as large.
    const qreal scale = image.devicePixelRatio();
    // The image begins at origin, so that is subtracted before scaling: at 2x, origin (100, 40)
    // and a 20 x 20 source at (110, 45) read 40 x 40 pixels from (20, 10).
    painter.drawImage(QRectF(target), image,
                      QRectF((source.x() - origin.x()) * scale, (source.y() - origin.y()) * scale,
                             source.width() * scale, source.height() * scale));
}

void SkinPainter::DrawText(QPainter& painter, const DrawStep& step, qreal ratio) {
    LabelCache::Label& label = labels_.Get(step.text);
    const SkinPoint origin =
        TextOrigin(step.region, label.width, labels_.height(), step.leftAligned);
    const QRgb colour = qRgb(step.colour.red, step.colour.green, step.colour.blue);
    if (ratio == 1 || ratio == 2) {
        // A fractional ratio would place the image between device pixels.
        painter.drawImage(QPoint(origin.x + label.ink.x(), origin.y + label.ink.y()),
                          labels_.Drawn(label, colour, ratio));
        return;
    }
    // Any other ratio places the shaped glyphs anew on each draw. DrawGlyphs takes the text's own
    // corner, so ink's offset is not added.
    labels_.DrawGlyphs(painter, label, QPoint(origin.x, origin.y), colour);
}

void SkinPainter::Execute(QPainter& painter, const std::vector<DrawStep>& steps,
                          const QRegion* clip) {
    const qreal ratio = RatioOf(painter);
    if (clip != nullptr) {
        // Computed once for all rectangles of the clip. These do not overlap, so no pixel gets a
        // text blended onto it twice. An empty region draws nothing, unlike a null clip, which
        // draws every step.
        const std::vector<QRect> bounds = BoundsOf(steps);
        for (const QRect& r : *clip)
            ExecuteIn(painter, steps, bounds, r, ratio);
        return;
    }
    for (const DrawStep& step : steps) {
        if (step.kind != DrawStepKind::Copy) {
            DrawText(painter, step, ratio);
            continue;
        }
        const QRect source(step.source.x, step.source.y, step.source.width, step.source.height);
        DrawCopy(painter, step, source,
                 QRect(step.target.x, step.target.y, step.source.width, step.source.height), ratio);
    }
}

void KeepDrawnParts(PictureCache& pictures, const SkinLayout& layout) {
    // Covers the pages that are not on show as well, so their parts are known before they are
    // first drawn.
    for (const Page page : {Page::Main, Page::Advanced, Page::Color}) {
        for (const PictureParts& parts : PicturePartsOf(layout, page)) {
            QList<QRect> rects;
            for (const SkinRegion& r : parts.rects)
                rects.append(QRect(r.x, r.y, r.width, r.height));
            pictures.KeepParts(QString::fromLatin1(parts.picture), rects);
        }
    }
}

void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font) {
    QPainter painter(&frame);
    // The label cache lives only for this call, so texts are shaped again for each frame; decoded
    // pictures stay with the caller's cache.
    SkinPainter skin(pictures);
    skin.SetFont(font);
    skin.Execute(painter, steps);
}

}  // namespace pelorix
