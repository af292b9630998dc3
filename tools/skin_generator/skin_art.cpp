/*
 * Draws the pictures of a skin from a model of its layout: the page pictures for each control
 * state, the popup menus, the warning box, the slider knob and the black-and-white masks.
 * RenderSkin builds one Artist for a single scale and calls it once per picture, collecting the
 * results with their names in a fixed order. Each picture starts from Blank, which lets the
 * drawing code work in logical pixels whatever the scale. Pages are layered from back to front, so
 * the order of the drawing calls decides what covers what. Control kinds that PaintControl refuses
 * gather in the Artist along the way and are handed to the caller at the end.
 */
#include "tools/skin_generator/skin_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <set>

#include "skin/hidpi_picture.h"

namespace pelorix::skin_generator {

using namespace palette;

namespace {

// The page picture and its mask are both cut with these two values, so a change here moves both
// edges together. The rounding also serves the warning box and its mask.
constexpr qreal kCornerCut = 26;
constexpr qreal kCornerRound = 14;
constexpr int kMenuRows = 10;
constexpr int kSubMenuRows = 12;

// Label slot i of the main page names the function of the mouse button drawn
// at entry i + 65.
constexpr int kButtonPictureOffset = 65;

// Works on its own copy of the colour, so the shared palette constants stay as they are.
QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// A picture of size logical pixels drawn at scale times the resolution: the
// painter works in logical pixels either way.
QImage Blank(QSize size, int scale, const QColor& fill) {
    // RGB32 carries no transparency, so whatever lies outside a shape shows the fill colour, and
    // the shape itself has to come from a separate mask.
    QImage image(size * scale, QImage::Format_RGB32);
    // Has to be set before a painter opens on the image, as the painter takes its scaling from it.
    // A 300 x 200 picture at scale 2 holds 600 x 400 pixels but is still drawn in 300 x 200
    // coordinates.
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

// The drawing area in logical pixels, with the scale divided out again; image.rect() would be too
// large at scale 2.
QRectF LogicalRect(const QImage& image) {
    return {QPointF(0, 0), image.deviceIndependentSize()};
}

// Called for the pictures but not for the masks. Shape antialiasing is off by default in QPainter,
// so mask edges stay pure black or white with no greys between.
void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// A line that fades out towards both ends.
void FadedLine(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width = 1) {
    // The ends use the same colour at alpha 0 and the middle 60 percent has it in full. The
    // gradient pen stays set on the painter afterwards, so callers choose a new pen before they
    // draw on.
    QLinearGradient fade(from, to);
    fade.setColorAt(0, WithAlpha(colour, 0));
    fade.setColorAt(0.2, colour);
    fade.setColorAt(0.8, colour);
    fade.setColorAt(1, WithAlpha(colour, 0));
    p.setPen(QPen(QBrush(fade), width));
    p.drawLine(from, to);
}

// Renders single pictures of one model at one scale. The pictures are independent of each other;
// the only thing carried from one to the next is the set of unknown kinds.
class Artist {
  public:
    Artist(const SkinModel& model, int scale) : model_(model), scale_(scale) {}

    // Grows while pictures are painted, so it is complete only after the last one.
    const std::set<std::string>& unknownKinds() const { return unknown_; }

    // Paints one full window picture. Only the controls depend on look; background, panels and
    // decoration come out the same for each state of a page, which keeps the pictures
    // interchangeable outside the control rectangles.
    QImage Page(const PageModel& page, Look look, LedColor led, bool advanced) {
        QImage image = NewPicture(model_.window);
        QPainter p(&image);
        Prepare(p);
        const QRectF bounds(QPointF(0, 0), QSizeF(model_.window));
        const QPainterPath outline = WindowOutline(bounds, kCornerCut, kCornerRound);
        // Everything up to the border is held inside the silhouette; beyond it the plain fill from
        // NewPicture remains.
        p.setClipPath(outline);
        Background(p, bounds);
        for (const Panel& panel : model_.frame)
            FramePanel(p, panel);
        // Filled in by the panel loop and read by the controls, so the panels must be painted
        // first. On a page without a mouse panel the mouse rectangle stays empty.
        PaintContext context;
        context.led = led;
        for (const Panel& panel : page.panels) {
            if (panel.kind == "mouse") {
                context.mouse = QRectF(panel.rect);
                PaintMouse(p, context.mouse, nullptr);
            } else {
                Card(p, QRectF(panel.rect));
            }
        }
        if (advanced) {
            // Each well reaches 2.5 pixels beyond its rectangle on every side, so a 100 x 20 field
            // gets a 105 x 25 well and its rim shows around the field. The half pixel centres the
            // thin border on a pixel row.
            for (const QRect& well : model_.childControls)
                Well(p, QRectF(well).adjusted(-2.5, -2.5, 2.5, 2.5), 5);
        }
        for (const Control& control : model_.sharedBar)
            Paint(p, control, look, context);
        for (const Control& control : page.controls)
            Paint(p, control, look, context);
        // Decoration goes over the finished controls, because the leader lines end in the middle
        // of buttons and would otherwise be covered.
        SidebarDecor(p);
        PageDecor(p, page);
        // The border pen is centred on the outline, so the clip would cut away its outer half.
        p.setClipping(false);
        Border(p, outline);
        return image;
    }

    // Black marks the window and white the cut-off corners. The outline is built from the same
    // size and corner values as in Page, so mask and picture agree.
    QImage MainMask() {
        QImage image = Blank(model_.window, scale_, Qt::white);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(
            WindowOutline(QRectF(QPointF(0, 0), QSizeF(model_.window)), kCornerCut, kCornerRound));
        return image;
    }

    // The knob covers a whole step cell, so it is as large as the largest one.
    QImage Knob() {
        // Starts out invalid, and expandedTo takes the larger width and the larger height
        // separately: cells of 20 x 10 and 12 x 14 give a knob of 20 x 14.
        QSize size;
        for (const Control& control : model_.mainPage.controls) {
            if (control.kind == "slider-step")
                size = size.expandedTo(control.rect.size());
        }
        // Without any slider step the knob becomes a single pixel, since a painter cannot open on
        // an empty image.
        QImage image = NewPicture(size.isEmpty() ? QSize(1, 1) : size);
        QPainter p(&image);
        Prepare(p);
        PaintKnob(p, LogicalRect(image));
        return image;
    }

    // Each row draws its separator at its own top, so one extra pixel line at the bottom takes the
    // closing edge: 10 rows of 24 make a picture 241 high. The menu masks in RenderSkin repeat
    // this formula and must change with it.
    QImage Menu(QSize row, int rows, bool categories, Look look) {
        QImage image = NewPicture(QSize(row.width(), rows * row.height() + 1));
        QPainter p(&image);
        Prepare(p);
        for (int i = 0; i < rows; ++i) {
            const QRectF r(0, i * row.height(), row.width(), row.height());
            MenuRow(p, r, look);
            // Entries 7-10 of the function menu open the submenus.
            if (categories && i >= 6)
                Chevron(p, QPointF(r.right() - 16, r.center().y()), look);
        }
        // The frame comes after the rows, whose fills would paint over it. Moving it in by half a
        // pixel puts the one-pixel line fully inside the picture.
        p.setPen(QPen(QColor(58, 66, 82), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(LogicalRect(image).adjusted(0.5, 0.5, -0.5, -0.5));
        return image;
    }

    // All black, so the whole rectangle counts as shape, with the same meaning of black as in the
    // other masks.
    QImage PlainMask(QSize size) { return Blank(size, scale_, Qt::black); }

    QImage Warning(Look look) {
        QImage image = NewPicture(model_.warning);
        QPainter p(&image);
        Prepare(p);
        // The one-pixel border is centred on this rectangle, so its outer edge meets the picture's
        // edge instead of being cut in half.
        const QRectF bounds = LogicalRect(image).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
        fill.setColorAt(0, QColor(30, 35, 45));
        fill.setColorAt(1, QColor(16, 19, 25));
        p.setBrush(fill);
        p.setPen(QPen(WithAlpha(kAccent, 170), 1));
        p.drawRoundedRect(bounds, kCornerRound, kCornerRound);
        FadedLine(p, QPointF(bounds.left() + 20, 1.5), QPointF(bounds.right() - 20, 1.5),
                  kAccentBright, 2);
        WarningSign(p, QPointF(bounds.center().x(), 32));
        // Left at its defaults: a pink LED and no mouse rectangle.
        PaintContext context;
        for (const Control& control : model_.warningControls)
            Paint(p, control, look, context);
        return image;
    }

    QImage WarningMask() {
        QImage image = Blank(model_.warning, scale_, Qt::white);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Uses the full rectangle, not the one moved in by half a pixel, because the border in
        // Warning reaches out that far.
        p.drawRoundedRect(LogicalRect(image), kCornerRound, kCornerRound);
        return image;
    }

  private:
    // An unknown kind leaves a gap in the picture but does not stop the run. The same control is
    // painted in several pictures, and the set keeps its kind only once.
    void Paint(QPainter& p, const Control& control, Look look, const PaintContext& context) {
        if (!PaintControl(p, control.kind, control.rect, look, context))
            unknown_.insert(control.kind);
    }

    void Background(QPainter& p, const QRectF& bounds) {
        QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
        fill.setColorAt(0, kWindowTop);
        fill.setColorAt(1, kWindowBottom);
        p.fillRect(bounds, fill);
        // Faint diagonal hatching, the texture of a moulded case.
        p.setPen(QPen(QColor(255, 255, 255, 5), 1));
        // Each line climbs as far to the right as the window is high, so the first must start that
        // far left of the window. At a height of 600 it runs from x = -600 at the bottom to x = 0
        // at the top, and the upper left corner is hatched too.
        for (qreal x = -bounds.height(); x < bounds.width(); x += 6)
            p.drawLine(QPointF(x, bounds.bottom()), QPointF(x + bounds.height(), bounds.top()));
    }

    // Only header and footer get a look of their own; every other kind, the sidebar included, is
    // drawn as a card.
    void FramePanel(QPainter& p, const Panel& panel) {
        const QRectF r(panel.rect);
        if (panel.kind == "header") {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, QColor(27, 32, 42));
            fill.setColorAt(1, QColor(18, 21, 28));
            p.fillRect(r, fill);
            p.setPen(QPen(QColor(44, 52, 66), 1));
            p.drawLine(QPointF(r.left(), r.bottom() - 0.5), QPointF(r.right(), r.bottom() - 0.5));
            FadedLine(p, QPointF(r.left() + r.width() * 0.2, r.bottom() - 0.5),
                      QPointF(r.right() - r.width() * 0.2, r.bottom() - 0.5),
                      WithAlpha(kAccent, 150));
        } else if (panel.kind == "footer") {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            fill.setColorAt(0, QColor(16, 19, 25));
            fill.setColorAt(1, QColor(22, 26, 34));
            p.fillRect(r, fill);
            p.setPen(QPen(QColor(40, 47, 60), 1));
            p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
        } else {
            Card(p, r);
        }
    }

    void Card(QPainter& p, const QRectF& rect) {
        // Half a pixel inward puts the one-pixel border on whole pixels.
        const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        FillBox(p, r, 10, kCard, kCard, kCardBorder);
        p.setPen(QPen(QColor(255, 255, 255, 12), 1));
        p.drawLine(QPointF(r.left() + 10, r.top() + 1.5), QPointF(r.right() - 10, r.top() + 1.5));
        // The line under the card's title.
        FadedLine(p, QPointF(r.left() + 12, r.top() + 28.5),
                  QPointF(r.right() - 12, r.top() + 28.5), QColor(48, 56, 72));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // Two pixels high from 27.5, so it sits centred on the title line at 28.5.
        p.drawRoundedRect(QRectF(r.center().x() - 16, r.top() + 27.5, 32, 2), 1, 1);
    }

    void Border(QPainter& p, const QPainterPath& outline) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(62, 72, 90), 1.5));
        p.drawPath(outline);
        const QSizeF size(model_.window);
        // Accents along the two cut corners.
        p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::FlatCap));
        const qreal inset = 1.5;
        // With the cut at 26 this runs from (1.5, 26.6) to (26.6, 1.5). Along it x + y is 28.1,
        // against 26 on the cut edge itself, which places the accent about 1.5 pixels inside and
        // parallel to it. The second line mirrors this at the opposite corner.
        p.drawLine(QPointF(inset, kCornerCut + inset * 0.4),
                   QPointF(kCornerCut + inset * 0.4, inset));
        p.drawLine(QPointF(size.width() - inset, size.height() - kCornerCut - inset * 0.4),
                   QPointF(size.width() - kCornerCut - inset * 0.4, size.height() - inset));
    }

    void SidebarDecor(QPainter& p) {
        for (const Panel& panel : model_.frame) {
            if (panel.kind != "sidebar")
                continue;
            const QRectF r(panel.rect);
            std::vector<QRect> inside;
            for (const Control& control : model_.sharedBar) {
                // Only buttons lying wholly within the sidebar count for the icon and the divider.
                if (r.contains(QRectF(control.rect)))
                    inside.push_back(control.rect);
            }
            // The icon is placed by the first button, so front() below needs at least one.
            if (inside.empty())
                continue;
            // Top to bottom order makes front() the highest button and lets the gap search compare
            // neighbours. It sorts a copy, so the model's own order is untouched.
            std::sort(inside.begin(), inside.end(),
                      [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
            // A stack-of-profiles icon above the first button.
            const QPointF icon(r.center().x(), (r.top() + inside.front().top()) / 2.0);
            p.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i) {
                p.setPen(QPen(i == 0 ? kAccent : QColor(90, 100, 118), 1.4));
                QPolygonF diamond;
                const qreal y = icon.y() - 3 + i * 3;
                diamond << QPointF(icon.x() - 10, y) << QPointF(icon.x(), y - 4)
                        << QPointF(icon.x() + 10, y) << QPointF(icon.x(), y + 4);
                // The top sheet is a closed diamond. The two below it draw only their left, bottom
                // and right points, as if the sheet above hid the rest.
                if (i == 0)
                    p.drawPolygon(diamond);
                else
                    p.drawPolyline(std::vector<QPointF>{diamond[0], diamond[3], diamond[2]}.data(),
                                   3);
            }
            // A divider in the widest gap between two groups of buttons.
            int gapAt = -1;
            int widest = 0;
            for (std::size_t i = 1; i < inside.size(); ++i) {
                // QRect::bottom() is the last row inside the button, hence the + 1. A button at
                // 100 with height 30 ends at 129; with the next one at 150 the gap is 20 and the
                // divider goes to 140. Overlapping buttons give a negative gap, which is not wider
                // than 0, and of equal gaps the upper one wins.
                const int gap = inside[i].top() - (inside[i - 1].bottom() + 1);
                if (gap > widest) {
                    widest = gap;
                    gapAt = inside[i].top() - gap / 2;
                }
            }
            // Gaps under 16 pixels count as ordinary spacing and get no divider.
            if (gapAt >= 0 && widest >= 16) {
                FadedLine(p, QPointF(r.left() + 10, gapAt + 0.5),
                          QPointF(r.right() - 10, gapAt + 0.5), QColor(60, 70, 88));
            }
        }
    }

    void PageDecor(QPainter& p, const PageModel& page) {
        for (const Control& control : page.controls) {
            if (control.kind == "function")
                Leader(p, page, control);
            if (control.kind == "bar")
                BarScale(p, control.rect);
        }
    }

    // A line from a function label to the button it belongs to, and the
    // button's number beside the label.
    void Leader(QPainter& p, const PageModel& page, const Control& label) {
        // Matched by index, not by position in the list: label 25 looks for the control with index
        // 90. If there is none, the label gets neither line nor number.
        const auto target = std::find_if(
            page.controls.begin(), page.controls.end(),
            [&](const Control& c) { return c.index == label.index + kButtonPictureOffset; });
        if (target == page.controls.end())
            return;
        const QRectF chip(label.rect);
        const QPointF end = QRectF(target->rect).center();
        const bool left = chip.center().x() < end.x();
        const QPointF start(left ? chip.right() + 3 : chip.left() - 3, chip.center().y());
        // The line leaves the label level and bends 58 pixels short of the button's centre, but at
        // least 8 pixels out from its start so that it cannot double back. A label on the left
        // starting at x = 153 with its button at 300 bends at 242; with the button at 200 the bend
        // would be 142 and is held at 161.
        const qreal bendX = left ? end.x() - 58 : end.x() + 58;
        const QPointF bend(left ? std::max(bendX, start.x() + 8) : std::min(bendX, start.x() - 8),
                           start.y());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 170, 90, 110), 1));
        p.drawPolyline(std::vector<QPointF>{start, bend, end}.data(), 3);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(end, 2.5, 2.5);
        p.setBrush(QColor(255, 170, 90, 160));
        p.drawEllipse(start, 1.8, 1.8);

        // On the label's far side, away from the leader line.
        const QPointF badge(left ? chip.left() - 14 : chip.right() + 14, chip.center().y());
        p.setPen(QPen(WithAlpha(kAccent, 200), 1.2));
        p.setBrush(QColor(30, 24, 20));
        p.drawEllipse(badge, 8.5, 8.5);
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kAccentBright);
        // Numbers start at 1 with label index 25.
        p.drawText(QRectF(badge.x() - 9, badge.y() - 9, 18, 18), Qt::AlignCenter,
                   QString::number(label.index - 24));
    }

    // Tick marks under the fire-time bar, one per 100 ms.
    void BarScale(QPainter& p, const QRect& rect) {
        p.setPen(QPen(QColor(80, 90, 108), 1));
        for (int i = 0; i <= 3; ++i) {
            // Four marks split the bar into thirds. The width is reduced by one so the last mark
            // falls on the last pixel column: a bar at 10 with width 301 gets marks at 10.5,
            // 110.5, 210.5 and 310.5.
            const qreal x = rect.left() + 0.5 + (rect.width() - 1) * i / 3.0;
            p.drawLine(QPointF(x, rect.bottom() + 3), QPointF(x, rect.bottom() + 6));
        }
    }

    void MenuRow(QPainter& p, const QRectF& r, Look look) {
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        switch (look) {
            case Look::Normal:
                fill.setColorAt(0, QColor(30, 35, 45));
                fill.setColorAt(1, QColor(23, 27, 35));
                break;
            case Look::Hover:
                fill.setColorAt(0, QColor(66, 42, 22));
                fill.setColorAt(1, QColor(44, 29, 18));
                break;
            case Look::Pressed:
                // Runs from dark to light, the reverse of the other two states, which together
                // with the shadow below makes the row look pushed in.
                fill.setColorAt(0, QColor(70, 30, 2));
                fill.setColorAt(1, QColor(104, 48, 6));
                break;
        }
        p.fillRect(r, fill);
        p.setPen(QPen(look == Look::Normal ? QColor(42, 49, 62) : WithAlpha(kAccent, 120), 1));
        p.drawLine(QPointF(r.left(), r.top() + 0.5), QPointF(r.right(), r.top() + 0.5));
        if (look != Look::Normal) {
            p.setPen(Qt::NoPen);
            p.setBrush(look == Look::Hover ? kAccent : kAccentBright);
            // Starts one pixel in, clear of the menu frame and the row's separator. The pressed
            // shadow begins at 4, just where this stripe ends.
            p.drawRect(QRectF(r.left() + 1, r.top() + 1, 3, r.height() - 1));
        }
        if (look == Look::Pressed) {
            p.setPen(QPen(QColor(0, 0, 0, 90), 2));
            p.drawLine(QPointF(r.left() + 4, r.top() + 2), QPointF(r.right(), r.top() + 2));
        }
    }

    // Points to the right, with c at the middle of the arrow.
    void Chevron(QPainter& p, QPointF c, Look look) {
        p.setPen(QPen(look == Look::Normal ? QColor(120, 130, 146) : kAccentBright, 1.6,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            std::vector<QPointF>{c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}.data(),
            3);
    }

    void WarningSign(QPainter& p, QPointF c) {
        QPolygonF triangle;
        triangle << c + QPointF(0, -14) << c + QPointF(16, 13) << c + QPointF(-16, 13);
        // Builds the glow from the widest, faintest stroke to the narrowest, strongest one: widths
        // 9, 6 and 3 with alpha 13, 20 and 40, as 40 / i is an integer division. The solid
        // triangle then covers the inner half.
        for (int i = 3; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(kAccent, 40 / i), i * 3.0, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(triangle);
        }
        QLinearGradient fill(c + QPointF(0, -14), c + QPointF(0, 13));
        fill.setColorAt(0, kAccentBright);
        fill.setColorAt(1, kAccentDeep);
        p.setPen(QPen(kAccentBright, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPolygon(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 16, 4));
        p.drawRoundedRect(QRectF(c.x() - 1.6, c.y() - 6, 3.2, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(c.x(), c.y() + 8.5), 1.9, 1.9);
    }

    // Every picture that is not a mask starts from this colour, so it is what shows in corners
    // outside a shape.
    QImage NewPicture(QSize size) const { return Blank(size, scale_, kWindowBottom); }

    // Held by reference, so the model has to outlive the Artist.
    const SkinModel& model_;
    int scale_;
    std::set<std::string> unknown_;
};

}  // namespace

// Renders the whole set at one scale. The caller must pass a valid unknownKinds, which is written
// without a null check and whose earlier contents are replaced.
std::vector<NamedPicture> RenderSkin(const SkinModel& model, int scale,
                                     std::vector<std::string>* unknownKinds) {
    Artist artist(model, scale);
    std::vector<NamedPicture> pictures;
    const auto add = [&pictures, scale](std::string name, QImage image, bool mask = false) {
        // Only scale 2 changes the file names, so both sets can be told apart by name.
        if (scale == 2)
            name = HiDpiPictureName(name);
        pictures.push_back({std::move(name), std::move(image), mask});
    };
    add("main_normal.jpg", artist.Page(model.mainPage, Look::Normal, LedColor::Pink, false));
    add("main_over.jpg", artist.Page(model.mainPage, Look::Hover, LedColor::Pink, false));
    add("main_down.jpg", artist.Page(model.mainPage, Look::Pressed, LedColor::Pink, false));
    add("main_mask.jpg", artist.MainMask(), true);
    add("dpi_slider.jpg", artist.Knob());
    // The last argument turns on the wells around the child controls, which only this page has.
    add("advanced_normal.jpg", artist.Page(model.advancedPage, Look::Normal, LedColor::Pink, true));
    add("advanced_over.jpg", artist.Page(model.advancedPage, Look::Hover, LedColor::Pink, true));
    add("advanced_down.jpg", artist.Page(model.advancedPage, Look::Pressed, LedColor::Pink, true));
    // The colour page's state pictures differ in the LED preview's colour; the
    // unlit and the blue preview come as two more full pictures.
    add("color_normal_pink.jpg", artist.Page(model.colorPage, Look::Normal, LedColor::Pink, false));
    add("color_over_red.jpg", artist.Page(model.colorPage, Look::Hover, LedColor::Red, false));
    add("color_down_purple.jpg",
        artist.Page(model.colorPage, Look::Pressed, LedColor::Purple, false));
    add("color_normal_gray.jpg", artist.Page(model.colorPage, Look::Normal, LedColor::Gray, false));
    add("color_over_blue.jpg", artist.Page(model.colorPage, Look::Hover, LedColor::Blue, false));
    for (const auto& [prefix, row, rows, categories] :
         {std::tuple{std::string("menu"), model.menuRow, kMenuRows, true},
          std::tuple{std::string("advanced menu"), model.subMenuRow, kSubMenuRows, false}}) {
        add(prefix + "_normal.jpg", artist.Menu(row, rows, categories, Look::Normal));
        add(prefix + "_over.jpg", artist.Menu(row, rows, categories, Look::Hover));
        add(prefix + "_down.jpg", artist.Menu(row, rows, categories, Look::Pressed));
        // Must have exactly the size that Menu computes for the same row and count.
        add(prefix + "_mask.jpg", artist.PlainMask(QSize(row.width(), rows * row.height() + 1)),
            true);
    }
    // The warning box has no pressed picture, only normal and hover.
    add("warning_normal.jpg", artist.Warning(Look::Normal));
    add("warning_over.jpg", artist.Warning(Look::Hover));
    add("warning_mask.jpg", artist.WarningMask(), true);
    // Read only now, after all painting is done. Coming from a set, the kinds arrive sorted and
    // without duplicates.
    unknownKinds->assign(artist.unknownKinds().begin(), artist.unknownKinds().end());
    return pictures;
}

}  // namespace pelorix::skin_generator
