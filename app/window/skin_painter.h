#pragma once
// Carries out the frame composition's drawing steps with Qt, and turns mask
// pictures into window regions.

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRegion>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/window/picture_cache.h"
#include "skin/frame_composer.h"
#include "skin/mask_region.h"

namespace pelorix {

QRegion MaskRegionOf(const QImage& mask);
QRegion ToQRegion(const MaskRegion& region);

// Makes frame a black picture of size (logical pixels) at the device pixel
// ratio: texts and pictures are then drawn at the device's resolution.
void ResetFrame(QImage& frame, QSize size, qreal devicePixelRatio);

// Labels shaped once: a text keeps its glyphs until the font changes, so a
// repaint only places them.
class LabelCache {
  public:
    struct Label {
        QList<QGlyphRun> runs;  // positioned from the text's top-left, baseline at ascent
        qreal ascent = 0;
        int width = 0;  // the advance the text is placed by
        QRect ink;      // the pixels the glyphs may touch, from the top-left
        // The glyphs drawn once per colour and device pixel ratio over
        // transparency, ink's size: a label then costs one blend of an image.
        struct Drawn {
            QRgb colour;
            qreal ratio;
            QImage image;
        };
        std::vector<Drawn> drawn;
    };
    void SetFont(const QFont& font);
    const QFont& font() const { return font_; }
    Label& Get(const std::string& text);  // UTF-8
    // label's glyphs in colour at an integer device pixel ratio.
    const QImage& Drawn(Label& label, QRgb colour, qreal ratio);
    // label's glyphs in colour with the text's top-left corner at topLeft.
    void DrawGlyphs(QPainter& painter, const Label& label, QPoint topLeft, QRgb colour) const;
    int height() const { return height_; }
    int ascent() const { return ascent_; }

  private:
    // Whether the font has a glyph for any of the text's characters. A text
    // it has none for (the other language's name, "中文" in the Latin font)
    // comes wholly from a fallback font and is shaped with full hinting: as
    // crisp as the default light hinting, without FreeType's auto-hinter,
    // whose set-up reads glyphs all over that font and keeps megabytes of it
    // in memory.
    bool OwnScriptOf(const QString& text) const;

    QFont font_;
    QFont otherScriptFont_;
    int height_ = 0;
    int ascent_ = 0;
    std::unordered_map<std::string, Label> labels_;
};

// Draws a frame's steps with cached pictures and shaped labels. A device with
// a pixel ratio above 1 takes the "@2x" pictures where there are any.
class SkinPainter {
  public:
    explicit SkinPainter(PictureCache& pictures) : pictures_(pictures) {}
    void SetFont(const QFont& font) { labels_.SetFont(font); }
    // Draws steps in order; with a clip, only those that touch it.
    void Execute(QPainter& painter, const std::vector<DrawStep>& steps,
                 const QRegion* clip = nullptr);
    // The painter's device pixel ratio, with the smoothing it needs set.
    static qreal RatioOf(QPainter& painter);
    // Draws the steps whose bounds (BoundsOf) meet clip, under clip alone, at
    // the ratio RatioOf gave.
    void ExecuteIn(QPainter& painter, const std::vector<DrawStep>& steps,
                   const std::vector<QRect>& bounds, const QRect& clip, qreal ratio);
    // Every pixel the step can change.
    QRect Bounds(const DrawStep& step);
    std::vector<QRect> BoundsOf(const std::vector<DrawStep>& steps);
    // The pixels the step covers with a picture at a device pixel ratio:
    // empty for a text, or a picture missing or smaller than the copy.
    QRect Covered(const DrawStep& step, qreal devicePixelRatio);
    // Every pixel that can differ between the frames of two step lists, as
    // the bounds (from each list's BoundsOf) of the steps that changed.
    std::vector<QRect> Damage(const std::vector<DrawStep>& before,
                              const std::vector<QRect>& beforeBounds,
                              const std::vector<DrawStep>& after,
                              const std::vector<QRect>& afterBounds);

  private:
    // Copies source (logical pixels of the step's picture) to target.
    void DrawCopy(QPainter& painter, const DrawStep& step, const QRect& source, const QRect& target,
                  qreal ratio);
    void DrawText(QPainter& painter, const DrawStep& step, qreal ratio);

    PictureCache& pictures_;
    LabelCache labels_;
    std::vector<std::size_t> meeting_;  // ExecuteIn's steps, kept for their room
};

// Tells pictures which parts of each page's pictures the frames of layout
// ever copy, so only those stay decoded.
void KeepDrawnParts(PictureCache& pictures, const SkinLayout& layout);

// Draws steps onto frame (already of the frame's size) in order.
void ExecuteFrame(QImage& frame, const std::vector<DrawStep>& steps, PictureCache& pictures,
                  const QFont& font);

}  // namespace pelorix
