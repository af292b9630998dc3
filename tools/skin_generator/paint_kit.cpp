/*
 * Draws the controls of the skin, the mouse and its lights with QPainter. PaintControl picks a
 * painter by the kind string and calls it between save and restore, clipped to the control's
 * rectangle, so the painters are free to leave pen, brush, font and clip changed. The Look chooses
 * colours and shapes, and for toggles, switches, markers and the record light Pressed also stands
 * for the on state. Most painters build on FillBox, Halo, Well and Led, while the mouse pictures
 * share the outline from MouseBody. Layers go from back to front, so the order of the drawing
 * calls matters.
 */
#include "tools/skin_generator/paint_kit.h"

#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace pelorix::skin_generator {

using namespace palette;

namespace {

// Takes the colour by value, so the palette constants passed in stay unchanged. The alpha, 0 to
// 255, replaces the old one and is not multiplied with it.
QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Sized in pixels rather than points, so the glyphs keep their proportion to the shapes around
// them whatever the screen's DPI.
QFont GlyphFont(int pixelSize, bool bold) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void GlyphText(QPainter& p, const QRectF& r, const QString& text, int pixelSize,
               const QColor& color, bool bold = true) {
    p.setFont(GlyphFont(pixelSize, bold));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// Takes dx off both sides and dy off top and bottom, in floating point so that half pixels
// survive. An inset of 0.5 puts the centre of a border of width 1 half a unit inside the
// rectangle, so the clip does not cut the line in half.
QRectF Inner(const QRect& rect, qreal dx, qreal dy) {
    return QRectF(rect).adjusted(dx, dy, -dx, -dy);
}

// ---- buttons ------------------------------------------------------------

void ButtonBody(QPainter& p, const QRectF& r, Look look, qreal radius = 6) {
    // Each look is a box plus one line just under its top edge, light when raised and dark when
    // pressed. The line starts and ends one radius in from the sides to stay clear of the rounded
    // corners.
    switch (look) {
        case Look::Normal:
            FillBox(p, r, radius, QColor(38, 44, 56), QColor(27, 31, 40), QColor(54, 63, 79));
            p.setPen(QPen(QColor(255, 255, 255, 16), 1));
            p.drawLine(QPointF(r.left() + radius, r.top() + 1.5),
                       QPointF(r.right() - radius, r.top() + 1.5));
            break;
        case Look::Hover:
            // The halo reaches two rings outside r, which is why PaintControl hands over buttons
            // already inset by 2. It comes before the box so that the box covers its inner half.
            Halo(p, r, radius, WithAlpha(kAccent, 110), 2);
            FillBox(p, r, radius, QColor(56, 46, 38), QColor(38, 32, 28), kAccent);
            p.setPen(QPen(WithAlpha(kAccentBright, 60), 1));
            p.drawLine(QPointF(r.left() + radius, r.top() + 1.5),
                       QPointF(r.right() - radius, r.top() + 1.5));
            break;
        case Look::Pressed:
            // The gradient is turned round here, dark at the top and lighter below, which together
            // with the thick dark line makes the button look pushed in.
            FillBox(p, r, radius, QColor(52, 26, 6), QColor(86, 42, 8), kAccentDeep);
            p.setPen(QPen(QColor(0, 0, 0, 90), 2));
            p.drawLine(QPointF(r.left() + radius, r.top() + 2),
                       QPointF(r.right() - radius, r.top() + 2));
            break;
    }
}

void PrimaryButtonBody(QPainter& p, const QRectF& r, Look look) {
    switch (look) {
        case Look::Normal:
            FillBox(p, r, 6, QColor(226, 112, 20), QColor(176, 70, 4), QColor(255, 170, 90));
            break;
        case Look::Hover:
            Halo(p, r, 6, WithAlpha(kAccentBright, 140), 2);
            FillBox(p, r, 6, QColor(250, 142, 44), QColor(206, 92, 10), QColor(255, 214, 160));
            break;
        case Look::Pressed:
            FillBox(p, r, 6, QColor(128, 50, 0), QColor(170, 72, 4), QColor(226, 112, 20));
            p.setPen(QPen(QColor(0, 0, 0, 100), 2));
            p.drawLine(QPointF(r.left() + 6, r.top() + 2), QPointF(r.right() - 6, r.top() + 2));
            // Returns instead of breaking, so the pressed button does not also get the light top
            // line that the other two looks share below.
            return;
    }
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(r.left() + 6, r.top() + 1.5), QPointF(r.right() - 6, r.top() + 1.5));
}

// A selectable button: a button with a status light at its left end.
void ToggleBody(QPainter& p, const QRectF& r, Look look) {
    ButtonBody(p, r, look);
    // The light spans 9.5 to 16.5 from the left, and its glow when lit, 3.5 * 2.4 = 8.4 around the
    // centre, ends at 21.4. ModeIcon starts its icon at 26 and so stays clear of both.
    const QPointF centre(r.left() + 13, r.center().y());
    if (look == Look::Pressed) {
        Led(p, centre, 3.5, kAccentBright, true);
    } else {
        Led(p, centre, 3.5, look == Look::Hover ? QColor(120, 82, 48) : QColor(58, 64, 78), false);
    }
}

QColor IconColour(Look look) {
    switch (look) {
        case Look::Normal:
            return QColor(110, 120, 136);
        case Look::Hover:
            return kAccent;
        case Look::Pressed:
            return kAccentBright;
    }
    // Reached only by a value outside the three looks; the cases above all return.
    return kGlyph;
}

// Small line icons drawn into a box of about 24 x 14 pixels.
void WaveIcon(QPainter& p, const QRectF& box, int periods, const QColor& colour) {
    // Joins 49 points along the box into one path. The sine is subtracted because y grows
    // downwards, so the wave rises first: with one period, step 12 has t = 0.25 and a sine of 1,
    // which lands on the top edge of the box. With three periods there are still 16 segments to
    // each period.
    QPainterPath wave;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        const QPointF point(
            box.left() + t * box.width(),
            box.center().y() - std::sin(t * periods * 2 * std::numbers::pi) * box.height() / 2);
        if (i == 0)
            wave.moveTo(point);
        else
            wave.lineTo(point);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
}

// Expects the same inset rectangle as ToggleBody, which must be drawn first because it fills the
// background. Any mode kind other than slow, fast and steady ends in the last branch and gets the
// crossed circle.
void ModeIcon(QPainter& p, const QRectF& r, const std::string& kind, Look look) {
    const QColor colour = IconColour(look);
    const QRectF box(r.left() + 26, r.center().y() - 6, 26, 12);
    if (kind == "mode-slow") {
        WaveIcon(p, box, 1, colour);
    } else if (kind == "mode-fast") {
        WaveIcon(p, box, 3, colour);
    } else if (kind == "mode-steady") {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    } else {
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QPointF c(box.left() + 8, box.center().y());
        p.drawEllipse(c, 6, 6);
        // An offset of 4.2 on both axes is about 5.9 from the centre, so the slash ends on the
        // circle of radius 6.
        p.drawLine(c + QPointF(-4.2, 4.2), c + QPointF(4.2, -4.2));
    }
}

// ---- header -------------------------------------------------------------

void PaintTab(QPainter& p, const QRect& rect, Look look) {
    // The bottom edge is not inset, so the light bar sits right on the lower edge of the tab.
    const QRectF r = QRectF(rect).adjusted(1, 4, -1, 0);
    // An idle tab has no background of its own, only a faint separator at its right edge, so
    // whatever was painted underneath shows through.
    if (look == Look::Normal) {
        p.setPen(QPen(QColor(255, 255, 255, 14), 1));
        p.drawLine(QPointF(r.right(), r.top() + 10), QPointF(r.right(), r.bottom() - 10));
        return;
    }
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    const int strength = look == Look::Pressed ? 70 : 34;
    fill.setColorAt(0, WithAlpha(kAccent, 0));
    fill.setColorAt(1, WithAlpha(kAccent, strength));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Reaches 4 below the tab so that the clip cuts away most of the lower rounding and the glow
    // meets the bottom edge nearly square.
    p.drawRoundedRect(r.adjusted(0, 0, 0, 4), 6, 6);
    const qreal barHeight = look == Look::Pressed ? 3 : 2;
    const QRectF bar(r.left() + 10, r.bottom() - barHeight, r.width() - 20, barHeight);
    if (look == Look::Pressed) {
        // Four layers with alpha 32, 24, 16 and 8, each wider and taller than the one before. They
        // overlap, so the glow is strongest next to the bar. It grows sideways and upwards only,
        // since the bar already stands on the bottom edge.
        for (int i = 1; i <= 4; ++i) {
            p.setBrush(WithAlpha(kAccent, 40 - i * 8));
            p.drawRoundedRect(bar.adjusted(-i, -i * 1.5, i, 0), 2, 2);
        }
    }
    p.setBrush(look == Look::Pressed ? kAccentBright : WithAlpha(kAccent, 150));
    p.drawRoundedRect(bar, 1.5, 1.5);
}

void PaintIconButton(QPainter& p, const QRect& rect, const std::string& kind, Look look) {
    const QRectF r = Inner(rect, 1, 1);
    // There is no branch for Normal: an idle icon is drawn straight on the background without a
    // box.
    if (look == Look::Hover) {
        FillBox(p, r, 6, QColor(48, 42, 38), QColor(36, 31, 28), WithAlpha(kAccent, 160));
    } else if (look == Look::Pressed) {
        FillBox(p, r, 6, QColor(52, 26, 6), QColor(86, 42, 8), kAccentDeep);
    }
    const QColor colour = look == Look::Normal ? kGlyph : kAccentBright;
    const QPointF c = r.center();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    if (kind == "icon-minimise") {
        p.drawLine(c + QPointF(-6, 4), c + QPointF(6, 4));
    } else if (kind == "icon-hide") {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    } else {
        // Any icon kind besides minimise and hide comes here and gets a question mark in a circle.
        // The thinner pen replaces the one set above for the line icons.
        p.setPen(QPen(colour, 1.5));
        p.drawEllipse(c, 8.5, 8.5);
        GlyphText(p, r.translated(0, 0.5), "?", 12, colour);
    }
}

void PaintLanguage(QPainter& p, const QRect& rect, Look look) {
    // Paints the box only; the text of the language button is not drawn here.
    const QRectF r = Inner(rect, 1, 1);
    switch (look) {
        case Look::Normal:
            FillBox(p, r, 5, QColor(26, 30, 39), QColor(22, 26, 34), QColor(52, 60, 76));
            break;
        case Look::Hover:
            FillBox(p, r, 5, QColor(52, 44, 38), QColor(38, 32, 28), kAccent);
            break;
        case Look::Pressed:
            FillBox(p, r, 5, QColor(150, 64, 4), QColor(110, 46, 2), kAccent);
            break;
    }
}

void PaintBrand(QPainter& p, const QRect& rect, Look look) {
    const QRectF r(rect);
    const QPointF c(r.left() + 16, r.center().y());
    QPainterPath hex;
    for (int i = 0; i < 6; ++i) {
        // Corners lie 60 degrees apart on a circle of radius 13. Starting at -90 puts the first
        // one at the top, as y grows downwards; the next, at -30 degrees, is about 11.3 to the
        // right and 6.5 up.
        const qreal a = (60.0 * i - 90) * std::numbers::pi / 180;
        const QPointF point = c + QPointF(std::cos(a) * 13, std::sin(a) * 13);
        if (i == 0)
            hex.moveTo(point);
        else
            hex.lineTo(point);
    }
    hex.closeSubpath();
    if (look != Look::Normal) {
        // Strokes the outline from wide and faint to narrow and strong: widths 7.5, 5 and 2.5 with
        // alpha 16, 25 and 50. The fill drawn afterwards hides the inner half, leaving a glow
        // around the badge.
        for (int i = 3; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(kAccent, 50 / i), i * 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(hex);
        }
    }
    QLinearGradient fill(c + QPointF(0, -13), c + QPointF(0, 13));
    fill.setColorAt(0, look == Look::Pressed ? kAccent : kAccentBright);
    fill.setColorAt(1, kAccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(hex);
    // The stylised Z of the logo.
    p.setPen(QPen(QColor(20, 16, 12), 2.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath z;
    z.moveTo(c + QPointF(-5, -5));
    z.lineTo(c + QPointF(5, -5));
    z.lineTo(c + QPointF(-5, 5));
    z.lineTo(c + QPointF(5, 5));
    p.drawPath(z);

    QFont word = GlyphFont(19, true);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(word);
    p.setPen(QColor(236, 238, 242));
    const QRectF text(r.left() + 38, r.top(), r.width() - 38, r.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, "ZENKO");
    // Measured with the very font used for the word, letter spacing included, so the smaller text
    // starts just behind it whatever font the system supplies. Moving the top by 2 lowers the
    // centred text by 1.
    const qreal wordWidth = QFontMetricsF(word).horizontalAdvance("ZENKO");
    QFont model = GlyphFont(12, true);
    model.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(model);
    p.setPen(kAccent);
    p.drawText(text.adjusted(wordWidth + 6, 2, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Z910K");
}

void PaintStatus(QPainter& p, const QRect& rect) {
    const QRectF r = Inner(rect, 0.5, 0.5);
    Well(p, r, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(WithAlpha(kAccent, 200));
    // The stripe keeps 8 clear above and below, so the control has to be more than 17 high for the
    // stripe to have any height.
    p.drawRoundedRect(QRectF(r.left() + 4, r.top() + 8, 2.5, r.height() - 16), 1, 1);
}

// ---- main page ----------------------------------------------------------

void PaintFunction(QPainter& p, const QRect& rect, Look look) {
    const QRectF r = Inner(rect, 0.5, 0.5);
    QColor chevron;
    switch (look) {
        case Look::Normal:
            FillBox(p, r, 5, QColor(15, 18, 24), QColor(19, 22, 29), QColor(52, 60, 76));
            chevron = QColor(120, 130, 146);
            break;
        case Look::Hover:
            FillBox(p, r, 5, QColor(40, 31, 24), QColor(30, 24, 20), kAccent);
            chevron = kAccentBright;
            break;
        case Look::Pressed:
            FillBox(p, r, 5, QColor(52, 26, 6), QColor(80, 40, 8), kAccentDeep);
            chevron = kAccentBright;
            break;
    }
    const QPointF c(r.right() - 13, r.center().y());
    p.setPen(QPen(chevron, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Turns the chevron over. Normally its points are (-4, -2), (0, 2) and (4, -2), tip down; with
    // -1 the middle point moves to -2 and the outer ones to 2, tip up.
    const qreal flip = look == Look::Pressed ? -1 : 1;
    // The temporary array lives until the end of the whole statement, so the pointer from data()
    // stays valid for the call.
    p.drawPolyline(
        std::array{c + QPointF(-4, -2 * flip), c + QPointF(0, 2 * flip), c + QPointF(4, -2 * flip)}
            .data(),
        3);
    // The separator stands 26 from the right edge and the chevron 13, so the arrow sits in the
    // middle of its compartment.
    p.setPen(QPen(QColor(255, 255, 255, 12), 1));
    p.drawLine(QPointF(r.right() - 26, r.top() + 6), QPointF(r.right() - 26, r.bottom() - 6));
}

void PaintSwitch(QPainter& p, const QRect& rect, Look look) {
    const QRectF track = Inner(rect, 1.5, 1.5);
    const qreal radius = track.height() / 2;
    // Pressed means switched on: the knob moves to the right end and the track takes the accent
    // colour. Hover changes only the border of a switch that is off.
    const bool on = look == Look::Pressed;
    if (on) {
        FillBox(p, track, radius, kAccent, kAccentDeep, kAccentBright);
    } else {
        FillBox(p, track, radius, QColor(14, 16, 21), QColor(30, 34, 43),
                look == Look::Hover ? kAccent : QColor(56, 64, 80));
    }
    // Leaves a gap of 3 around the knob. A control 23 high has a track of 20 and a radius of 10,
    // so the knob has radius 7 and its centre lies 10 from the end of the track.
    const qreal knobRadius = radius - 3;
    const QPointF centre(on ? track.right() - radius : track.left() + radius, track.center().y());
    // The gradient starts up and to the left of the knob's centre and is twice as wide as the
    // knob, so the knob looks lit from that side and shows only part of the way to the darker
    // colour.
    QRadialGradient knob(centre + QPointF(-2, -2), knobRadius * 2);
    knob.setColorAt(0, on ? QColor(255, 255, 255) : QColor(200, 206, 216));
    knob.setColorAt(1, on ? QColor(255, 226, 196) : QColor(120, 128, 142));
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(centre, knobRadius, knobRadius);
}

void PaintDpiSelect(QPainter& p, const QRect& rect, Look look) {
    const QPointF c = QRectF(rect).center();
    // Uses the shorter side so that the circle fits a cell that is not square. The margin of 2.5
    // is just what the hover rings need: the outer one has radius + 2 and half a pen width more. A
    // cell of 30 by 24 gives 12 - 2.5 = 9.5.
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0 - 2.5;
    if (look == Look::Hover) {
        for (int i = 2; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(kAccent, 60 / i), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, radius + i, radius + i);
        }
    }
    QRadialGradient fill(c, radius);
    fill.setColorAt(0, look == Look::Pressed ? QColor(70, 34, 6) : QColor(14, 16, 21));
    fill.setColorAt(1, look == Look::Pressed ? QColor(110, 50, 6) : QColor(28, 32, 41));
    p.setBrush(fill);
    p.setPen(QPen(look == Look::Normal  ? QColor(64, 72, 90)
                  : look == Look::Hover ? kAccent
                                        : kAccentBright,
                  1.8));
    p.drawEllipse(c, radius, radius);
}

void PaintSliderStep(QPainter& p, const QRect& rect, Look look) {
    const QRectF r(rect);
    const qreal cy = r.center().y();
    // The groove runs across the whole cell, so neighbouring cells join up.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(9, 10, 14));
    // The groove takes the full width of the rectangle with no inset and no rounding; either would
    // leave gaps between cells.
    p.drawRect(QRectF(r.left(), cy - 3, r.width(), 6));
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRect(QRectF(r.left(), cy - 3, r.width(), 1.5));
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawRect(QRectF(r.left(), cy + 3, r.width(), 1));
    // The notch of this step.
    p.setBrush(QColor(70, 79, 96));
    p.drawRoundedRect(QRectF(r.center().x() - 1, cy - 8, 2, 16), 1, 1);
    if (look == Look::Normal)
        return;
    // Has the same size and centre as the knob in PaintKnob, so the hover shape appears just where
    // the knob would stand. Change both together.
    const QRectF ghost(r.center().x() - 7, cy - 11, 14, 22);
    if (look == Look::Hover) {
        p.setBrush(QColor(60, 40, 22, 200));
        p.setPen(QPen(kAccent, 1.4));
    } else {
        p.setBrush(QColor(120, 52, 4));
        p.setPen(QPen(kAccentDeep, 1.4));
    }
    p.drawRoundedRect(ghost, 4, 4);
}

void PaintMarker(QPainter& p, const QRect& rect, Look look) {
    const QPointF c = QRectF(rect).center();
    // The lit marker is drawn slightly larger than the unlit one, and its glow adds to the
    // difference.
    if (look == Look::Pressed)
        Led(p, c, 4.2, kAccentBright, true);
    else
        Led(p, c, 3.6, QColor(50, 56, 68), false);
}

// A main button: the part of the shell inside its region. Seams are drawn
// only on the edges that face other parts, the back and the middle.
void PaintMouseButton(QPainter& p, const QRect& rect, Look look, const QRectF& mouse) {
    // The mouse rectangle must be the one the shell was painted with, or the curved edge of the
    // button will not follow the shell. A region wholly outside the outline gives an empty area,
    // and nothing is drawn.
    const QPainterPath body = MouseBody(mouse);
    QPainterPath area;
    area.addRect(QRectF(rect));
    area = area.intersected(body);
    QLinearGradient fill(QPointF(0, rect.top()), QPointF(0, rect.bottom()));
    switch (look) {
        case Look::Normal:
            fill.setColorAt(0, QColor(62, 68, 82));
            fill.setColorAt(1, QColor(42, 47, 58));
            break;
        case Look::Hover:
            fill.setColorAt(0, QColor(255, 170, 70));
            fill.setColorAt(1, QColor(200, 90, 12));
            break;
        case Look::Pressed:
            fill.setColorAt(0, QColor(96, 40, 4));
            fill.setColorAt(1, QColor(140, 62, 6));
            break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(area);
    if (look == Look::Normal) {
        // A soft highlight along the front of the shell.
        QRadialGradient sheen(QPointF(rect.center().x(), rect.top() + rect.height() * 0.3),
                              rect.width() * 0.6);
        sheen.setColorAt(0, QColor(255, 255, 255, 26));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(sheen);
        p.drawPath(area);
    }
    // Comparing the centres tells the left button from the right one, and so which of its vertical
    // edges faces the middle of the mouse.
    const bool leftOfCentre = rect.center().x() < mouse.center().x();
    // IntersectClip narrows the clip already in force instead of replacing it. The clip is not
    // undone here, so callers must wrap this function in save and restore, as PaintControl and
    // PaintMouseParts do.
    p.setClipPath(area, Qt::IntersectClip);
    p.setPen(QPen(QColor(8, 9, 12), 2));
    // QRect::bottom() is the last row inside the rectangle, not the edge below it. With top 10 and
    // height 20 it is 29, so adding 0.5 puts the seam in the middle of that last row. The same
    // holds for right() below.
    p.drawLine(QPointF(rect.left(), rect.bottom() + 0.5),
               QPointF(rect.right() + 1, rect.bottom() + 0.5));
    const qreal x = leftOfCentre ? rect.right() + 0.5 : rect.left() + 0.5;
    p.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom() + 1));
    p.setPen(QPen(look == Look::Hover ? QColor(255, 220, 170, 160) : QColor(255, 255, 255, 30), 1));
    p.setBrush(Qt::NoBrush);
    // Strokes the outline of the whole mouse, but the clip keeps only the stretch that borders
    // this button.
    p.drawPath(body);
}

// Base colour shared by wheel, DPI button and side buttons, which derive their shading from it
// with lighter() and darker(). A change here therefore shifts all three parts together.
QColor PartColour(Look look) {
    switch (look) {
        case Look::Normal:
            return QColor(78, 86, 102);
        case Look::Hover:
            return QColor(255, 160, 60);
        case Look::Pressed:
            return QColor(150, 64, 6);
    }
    return {};
}

void PaintMouseWheel(QPainter& p, const QRect& rect, Look look) {
    const QRectF r(rect);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 11, 14));
    p.drawRoundedRect(r, 4, 4);
    const QRectF wheel = r.adjusted(2.5, 3, -2.5, -3);
    const QColor base = PartColour(look);
    // Runs from side to side, dark at both edges and light in the middle, which makes the flat
    // rectangle look like a round wheel.
    QLinearGradient fill(wheel.topLeft(), wheel.topRight());
    fill.setColorAt(0, base.darker(160));
    fill.setColorAt(0.5, base.lighter(look == Look::Normal ? 130 : 115));
    fill.setColorAt(1, base.darker(160));
    p.setBrush(fill);
    p.drawRoundedRect(wheel, 3, 3);
    p.setPen(QPen(QColor(0, 0, 0, 110), 1));
    // Ridges every 3 units, stopping short of the lower edge. A wheel 20 high gets six of them, at
    // 3, 6, 9, 12, 15 and 18 from its top.
    for (qreal y = wheel.top() + 3; y < wheel.bottom() - 1; y += 3)
        p.drawLine(QPointF(wheel.left() + 1, y), QPointF(wheel.right() - 1, y));
}

void PaintMouseDpi(QPainter& p, const QRect& rect, Look look) {
    const QRectF r(rect);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 11, 14));
    p.drawRoundedRect(r, 3, 3);
    const QRectF button = r.adjusted(2, 2, -2, -2);
    const QColor base = PartColour(look);
    QLinearGradient fill(button.topLeft(), button.bottomLeft());
    fill.setColorAt(0, base.lighter(125));
    fill.setColorAt(1, base.darker(130));
    p.setBrush(fill);
    p.drawRoundedRect(button, 2, 2);
    p.setBrush(look == Look::Normal ? WithAlpha(kAccent, 150) : QColor(255, 236, 210));
    // The two marks mirror each other: one covers 3 to 4.5 below the top of the button, the other
    // 3 to 4.5 above its bottom.
    p.drawRect(QRectF(button.center().x() - 2, button.top() + 3, 4, 1.5));
    p.drawRect(QRectF(button.center().x() - 2, button.bottom() - 4.5, 4, 1.5));
}

void PaintMouseSide(QPainter& p, const QRect& rect, Look look) {
    // The left inset of 2.5 just holds the hover halo, two rings and half a pen width. Above and
    // below there is only 1, so the clip cuts the halo there.
    const QRectF button = QRectF(rect).adjusted(2.5, 1, -1.5, -1);
    const QColor base = PartColour(look);
    if (look == Look::Hover)
        Halo(p, button, 3, WithAlpha(kAccent, 120), 2);
    QLinearGradient fill(button.topLeft(), button.topRight());
    fill.setColorAt(0, base.darker(150));
    fill.setColorAt(0.6, base.lighter(120));
    fill.setColorAt(1, base);
    p.setPen(QPen(QColor(8, 9, 12), 1));
    p.setBrush(fill);
    p.drawRoundedRect(button, 3, 3);
}

// ---- advanced page ------------------------------------------------------

void PaintStep(QPainter& p, const QRect& rect, Look look) {
    const QRectF r = QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5);
    switch (look) {
        case Look::Normal:
            FillBox(p, r, 4, QColor(34, 39, 50), QColor(26, 30, 39), QColor(50, 58, 73));
            break;
        case Look::Hover:
            FillBox(p, r, 4, QColor(58, 46, 36), QColor(40, 32, 26), kAccent);
            break;
        case Look::Pressed:
            // Dark enough that both the white and the red (hover) number stay readable.
            FillBox(p, r, 4, QColor(128, 56, 4), QColor(92, 38, 2), kAccentBright);
            break;
    }
}

void PaintBar(QPainter& p, const QRect& rect, Look look) {
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    FillBox(p, r, radius, QColor(8, 9, 12), QColor(18, 21, 27),
            look == Look::Hover ? kAccent : QColor(46, 54, 68));
    // The filled bar is painted over the empty track and returns before the tick marks, so those
    // appear only in the other looks.
    if (look == Look::Pressed) {
        // The full bar; the program copies only its left part, so the fill
        // ends square wherever the fire time puts it.
        const QRectF fill = r.adjusted(1.5, 1.5, -1.5, -1.5);
        QLinearGradient heat(fill.topLeft(), fill.topRight());
        heat.setColorAt(0, QColor(170, 60, 0));
        heat.setColorAt(0.7, kAccent);
        heat.setColorAt(1, QColor(255, 214, 90));
        p.setPen(Qt::NoPen);
        p.setBrush(heat);
        p.drawRoundedRect(fill, fill.height() / 2, fill.height() / 2);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(
            QRectF(fill.left() + 3, fill.top() + 1.5, fill.width() - 6, fill.height() * 0.3), 1, 1);
        return;
    }
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    // Nine ticks at the tenths of the width, without the two ends: a bar 200 wide has them at 20,
    // 40 and so on up to 180.
    for (int i = 1; i < 10; ++i) {
        const qreal x = r.left() + r.width() * i / 10;
        p.drawLine(QPointF(x, r.top() + 5), QPointF(x, r.bottom() - 5));
    }
}

void PaintPlusMinus(QPainter& p, const QRect& rect, bool plus, Look look) {
    const QRectF r = Inner(rect, 1.5, 1.5);
    ButtonBody(p, r, look, 5);
    const QPointF c = r.center();
    p.setPen(QPen(look == Look::Normal ? QColor(200, 208, 220) : kAccentBright, 2, Qt::SolidLine,
                  Qt::RoundCap));
    p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
    // Both signs share the horizontal stroke; plus only adds the vertical one, so the two always
    // line up.
    if (plus)
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
}

void PaintRecord(QPainter& p, const QRect& rect, Look look) {
    const QRectF r = Inner(rect, 1.5, 1.5);
    ButtonBody(p, r, look);
    const QPointF c(r.left() + 16, r.center().y());
    // Pressed lights the lamp and so adds the glow; in the other looks Led darkens the red it is
    // given.
    Led(p, c, 4.5, look == Look::Pressed ? QColor(255, 60, 50) : QColor(200, 50, 44),
        look == Look::Pressed);
}

void PaintDisplay(QPainter& p, const QRect& rect) {
    const QRectF r = Inner(rect, 0.5, 0.5);
    Well(p, r, 6);
    p.setPen(QPen(WithAlpha(kAccent, 180), 1.5));
    const qreal t = 6;
    // Each entry holds a corner moved 3 inwards and the two directions that lead into the display.
    // For the top right corner these are -1 and 1, so its strokes run 6 to the left and 6 down.
    for (const auto& [corner, dx, dy] :
         std::array{std::tuple{r.topLeft() + QPointF(3, 3), 1.0, 1.0},
                    std::tuple{r.topRight() + QPointF(-3, 3), -1.0, 1.0},
                    std::tuple{r.bottomLeft() + QPointF(3, -3), 1.0, -1.0},
                    std::tuple{r.bottomRight() + QPointF(-3, -3), -1.0, -1.0}}) {
        p.drawLine(corner, corner + QPointF(t * dx, 0));
        p.drawLine(corner, corner + QPointF(0, t * dy));
    }
}

// The buttons of a mouse drawn without layout entries, placed as on the
// main page.
void PaintMouseParts(QPainter& p, const QRectF& mouse) {
    // Turns fractions of the mouse rectangle into whole pixels. On a mouse of 100 by 200 at the
    // origin, the left button starts at 3, 6 and measures 40.5 by 76 before rounding. Fractions
    // below 0 are allowed: the side buttons begin at -0.048 and so stick out of the shell.
    const auto part = [&mouse](qreal left, qreal top, qreal right, qreal bottom) {
        return QRectF(mouse.left() + left * mouse.width(), mouse.top() + top * mouse.height(),
                      (right - left) * mouse.width(), (bottom - top) * mouse.height())
            .toRect();
    };
    // PaintMouseButton leaves its clip narrowed to one button. Without save and restore here, the
    // second button and the parts after it would be clipped to the first.
    const auto button = [&](const QRect& r) {
        p.save();
        p.setClipRect(r);
        PaintMouseButton(p, r, Look::Normal, mouse);
        p.restore();
    };
    button(part(0.03, 0.03, 0.435, 0.41));
    button(part(0.565, 0.03, 0.97, 0.41));
    PaintMouseWheel(p, part(0.452, 0.064, 0.548, 0.218), Look::Normal);
    PaintMouseDpi(p, part(0.452, 0.245, 0.548, 0.336), Look::Normal);
    PaintMouseSide(p, part(-0.048, 0.436, 0.048, 0.573), Look::Normal);
    PaintMouseSide(p, part(-0.048, 0.591, 0.048, 0.727), Look::Normal);
}

// ---- colour page --------------------------------------------------------

void PaintLedPreview(QPainter& p, const QRect& rect, LedColor led) {
    const QRectF r = Inner(rect, 0.5, 0.5);
    QRadialGradient floor(QPointF(r.center().x(), r.center().y() + r.height() * 0.1),
                          r.width() * 0.7);
    floor.setColorAt(0, QColor(20, 23, 30));
    floor.setColorAt(1, QColor(10, 12, 16));
    p.setPen(QPen(kWellBorder, 1));
    p.setBrush(floor);
    p.drawRoundedRect(r, 12, 12);
    // The mouse takes 74 percent of the height and keeps a fixed shape: in a box 200 high it is
    // 148 high and about 83 wide. The rest leaves room for the glow that PaintMouse draws outside
    // the shell.
    const qreal h = r.height() * 0.74;
    const qreal w = h * 0.56;
    const QRectF mouse(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
    // Painted before the mouse so that the shell covers its bright centre. Gray stands for no
    // light and skips it.
    if (led != LedColor::Gray) {
        // The light the mouse throws on the desk around it.
        QRadialGradient ambient(mouse.center(), r.width() * 0.55);
        ambient.setColorAt(0, WithAlpha(LedRgb(led), 46));
        ambient.setColorAt(1, WithAlpha(LedRgb(led), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(ambient);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    }
    if (led == LedColor::Gray) {
        PaintMouse(p, mouse, nullptr);
    } else {
        const QColor colour = LedRgb(led);
        // PaintMouse uses the pointer only during the call, so a local colour is enough; the null
        // pointer in the other branch selects the unlit drawing.
        PaintMouse(p, mouse, &colour);
    }
    // Has to follow PaintMouse, whose shell would otherwise cover the buttons.
    PaintMouseParts(p, mouse);
}

void PaintLegend(QPainter& p, const QRect& rect, const std::string& kind) {
    // PaintControl sends every kind that begins with "legend-" here, and at() throws
    // std::out_of_range for a name that is not in the table. A new legend needs its entry here
    // first.
    static const std::map<std::string, LedColor> kColours = {{"legend-blue", LedColor::Blue},
                                                             {"legend-pink", LedColor::Pink},
                                                             {"legend-red", LedColor::Red},
                                                             {"legend-purple", LedColor::Purple}};
    Led(p, QPointF(rect.left() + 7, QRectF(rect).center().y()), 4, LedRgb(kColours.at(kind)), true);
}

}  // namespace

QColor LedRgb(LedColor color) {
    switch (color) {
        case LedColor::Blue:
            return QColor(40, 130, 255);
        case LedColor::Pink:
            return QColor(255, 84, 196);
        case LedColor::Red:
            return QColor(255, 40, 36);
        case LedColor::Purple:
            return QColor(158, 70, 255);
        case LedColor::Gray:
            return QColor(90, 96, 108);
    }
    // Reached only by a value outside the enumeration, and then gives an invalid colour.
    return {};
}

// The border is centred on the edge of r and so reaches half a unit outside it, which callers
// allow for with their insets. Pen and brush stay set afterwards, so later shapes must choose
// their own.
void FillBox(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
             const QColor& border) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(r, radius, radius);
}

// Draws rings outwards from r, each 1 further out and fading with the square of the distance. With
// alpha 110 and spread 2 the factors are 2/3 and 1/3, which gives alpha 48 and then 12. The rings
// need spread + 0.5 of free space around r, and a spread of 0 draws nothing.
void Halo(QPainter& p, const QRectF& r, qreal radius, const QColor& color, int spread) {
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= spread; ++i) {
        const qreal fade = 1.0 - qreal(i) / (spread + 1);
        p.setPen(QPen(WithAlpha(color, int(color.alpha() * fade * fade)), 1));
        p.drawRoundedRect(r.adjusted(-i, -i, i, i), radius + i, radius + i);
    }
}

void Well(QPainter& p, const QRectF& r, qreal radius) {
    FillBox(p, r, radius, kWell, QColor(15, 17, 23), kWellBorder);
    // A dark line under the top edge looks like the shadow of the rim, so the field seems sunk
    // into the panel.
    p.setPen(QPen(QColor(0, 0, 0, 110), 1));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5),
               QPointF(r.right() - radius, r.top() + 1.5));
}

void Led(QPainter& p, QPointF centre, qreal radius, const QColor& color, bool lit) {
    p.setPen(Qt::NoPen);
    // A lit lamp is a soft glow under a bright core, whose highlight is moved up and to the left.
    // The glow reaches 2.4 times the radius, so a lamp of radius 4.2 needs about 10 on each side
    // before the clip cuts it.
    if (lit) {
        QRadialGradient glow(centre, radius * 2.4);
        glow.setColorAt(0, WithAlpha(color, 160));
        glow.setColorAt(1, WithAlpha(color, 0));
        p.setBrush(glow);
        p.drawEllipse(centre, radius * 2.4, radius * 2.4);
        QRadialGradient core(centre - QPointF(radius * 0.3, radius * 0.3), radius);
        core.setColorAt(0, Mix(color, Qt::white, 0.75));
        core.setColorAt(1, color);
        p.setBrush(core);
        p.drawEllipse(centre, radius, radius);
    } else {
        // An unlit lamp has no glow and shows a darker shade of the colour with a slightly lighter
        // rim, so callers pass the same kind of colour for both states.
        p.setBrush(color.darker(140));
        p.setPen(QPen(color.lighter(115), 1));
        p.drawEllipse(centre, radius, radius);
    }
}

// Runs clockwise from the top left: cut corners at top left and bottom right, round ones at the
// other two. Width and height should each be at least cut + round, or the edges run backwards and
// the outline crosses itself.
QPainterPath WindowOutline(const QRectF& r, qreal cut, qreal round) {
    QPainterPath path;
    path.moveTo(r.left() + cut, r.top());
    path.lineTo(r.right() - round, r.top());
    // Qt measures arc angles counter-clockwise from three o'clock, so a sweep of -90 from 90 goes
    // clockwise from the top to the right side. The second arc likewise goes from the bottom, 270,
    // to the left side.
    path.arcTo(QRectF(r.right() - 2 * round, r.top(), 2 * round, 2 * round), 90, -90);
    path.lineTo(r.right(), r.bottom() - cut);
    path.lineTo(r.right() - cut, r.bottom());
    path.lineTo(r.left() + round, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * round, 2 * round, 2 * round), 270, -90);
    path.lineTo(r.left(), r.top() + cut);
    path.closeSubpath();
    return path;
}

// Control points are fractions of r, so the outline scales with any rectangle, and enlarged or
// shrunken copies nest around each other. The last three curves mirror the first three with x
// replaced by 1 - x; a point moved on one side needs its partner moved too, or the mouse becomes
// lopsided.
QPainterPath MouseBody(const QRectF& r) {
    const auto at = [&r](qreal fx, qreal fy) {
        return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height());
    };
    QPainterPath path;
    path.moveTo(at(0.5, 0.0));
    path.cubicTo(at(0.80, 0.0), at(0.95, 0.07), at(0.955, 0.27));
    path.cubicTo(at(0.96, 0.43), at(0.92, 0.54), at(0.95, 0.70));
    path.cubicTo(at(0.99, 0.90), at(0.80, 1.0), at(0.5, 1.0));
    path.cubicTo(at(0.20, 1.0), at(0.01, 0.90), at(0.05, 0.70));
    path.cubicTo(at(0.08, 0.54), at(0.04, 0.43), at(0.045, 0.27));
    path.cubicTo(at(0.05, 0.07), at(0.20, 0.0), at(0.5, 0.0));
    path.closeSubpath();
    return path;
}

// A null led means an unlit mouse; otherwise the colour is only read, not kept. The drawing
// extends beyond r: the widest glow outline is 14 * 1.6 = 22.4 out at the sides, about 18 above
// and 27 below, so the caller must leave space for it.
void PaintMouse(QPainter& p, const QRectF& r, const QColor* led) {
    const QPainterPath body = MouseBody(r);
    p.setPen(Qt::NoPen);
    // Drop shadow, or the underglow of the lit mouse.
    if (led != nullptr) {
        for (int i = 14; i >= 1; --i) {
            p.setBrush(Qt::NoBrush);
            // The alpha falls with the square of the distance: 78 for the ring next to the shell,
            // 1 for the thirteenth, and 0 for the outermost. The 90.0 keeps the whole calculation
            // in floating point; whole-number division would round much of the fade away.
            p.setPen(QPen(WithAlpha(*led, int(90.0 * (15 - i) / 15 * (15 - i) / 15)), 2.0));
            const qreal grow = i * 1.6;
            p.drawPath(MouseBody(r.adjusted(-grow, -grow * 0.8, grow, grow * 1.2)));
        }
    } else {
        // All six fills have the same low alpha, and the shadow darkens towards the shell because
        // they overlap there. Top and bottom both move down, the bottom further, so the shadow
        // falls below the mouse.
        for (int i = 6; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 22));
            p.drawPath(MouseBody(r.adjusted(-i * 0.8, i * 0.5, i * 0.8, i * 1.2)));
        }
    }
    QRadialGradient shell(QPointF(r.center().x(), r.top() + r.height() * 0.62), r.width() * 0.75);
    shell.setColorAt(0, QColor(50, 56, 68));
    shell.setColorAt(1, QColor(22, 25, 32));
    p.setPen(QPen(QColor(6, 7, 9), 1.5));
    p.setBrush(shell);
    p.drawPath(body);
    p.setPen(QPen(QColor(255, 255, 255, 34), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(MouseBody(r.adjusted(1.5, 1.5, -1.5, -1.5)));

    // Palm ridge and the rear light strip.
    p.save();
    // Keeps the wide strokes of the light strip from spilling over the edge of the shell. The
    // matching restore gives the caller its own clip back; without it, the side buttons that
    // PaintMouseParts draws past the left edge would be cut off.
    p.setClipPath(body);
    p.setPen(QPen(QColor(0, 0, 0, 70), 1));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.45),
               QPointF(r.center().x(), r.top() + r.height() * 0.62));
    QPainterPath strip;
    strip.moveTo(r.left() + r.width() * 0.16, r.top() + r.height() * 0.86);
    // The control point lies at the very bottom, but the curve goes only halfway towards it:
    // between ends at 0.86 and a control point at 1.0, its lowest point is at 0.93 of the height.
    strip.quadTo(QPointF(r.center().x(), r.top() + r.height() * 1.0),
                 QPointF(r.right() - r.width() * 0.16, r.top() + r.height() * 0.86));
    if (led != nullptr) {
        // Widest stroke first, from width 12 with alpha 15 down to width 3 with alpha 60, so the
        // light gathers along the middle. The nearly white line drawn last forms the core.
        for (int i = 4; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(*led, 60 / i), i * 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(strip);
        }
        p.setPen(QPen(Mix(*led, Qt::white, 0.45), 2, Qt::SolidLine, Qt::RoundCap));
    } else {
        p.setPen(QPen(QColor(64, 70, 84), 2, Qt::SolidLine, Qt::RoundCap));
    }
    p.drawPath(strip);
    p.restore();

    // The logo on the palm.
    const QPointF logo(r.center().x(), r.top() + r.height() * 0.72);
    const qreal size = r.width() * 0.1;
    QPainterPath hex;
    // Builds the same upright hexagon as PaintBrand, but with a radius of a tenth of the mouse's
    // width, so the logo scales with the picture.
    for (int i = 0; i < 6; ++i) {
        const qreal a = (60.0 * i - 90) * std::numbers::pi / 180;
        const QPointF point = logo + QPointF(std::cos(a) * size, std::sin(a) * size);
        if (i == 0)
            hex.moveTo(point);
        else
            hex.lineTo(point);
    }
    hex.closeSubpath();
    p.setBrush(Qt::NoBrush);
    if (led != nullptr) {
        for (int i = 3; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(*led, 70 / i), i * 3.0));
            p.drawPath(hex);
        }
        p.setPen(QPen(Mix(*led, Qt::white, 0.5), 1.8));
    } else {
        p.setPen(QPen(QColor(74, 80, 96), 1.6));
    }
    p.drawPath(hex);
}

// Returns false for a kind it does not know, after drawing nothing, so the caller can report it.
// Only mouse-button and led-preview read the context, the first for the shell's rectangle and the
// second for the light's colour.
bool PaintControl(QPainter& p, const std::string& kind, const QRect& rect, Look look,
                  const PaintContext& context) {
    p.save();
    // Halos, glows and the overlong tab fill rely on this clip to stay inside their own control
    // and off its neighbours.
    p.setClipRect(rect);
    bool known = true;
    if (kind == "button") {
        // The inset of 2 leaves room for the hover halo. Painters that are given the bare rect
        // apply an inset of their own where they need one.
        ButtonBody(p, Inner(rect, 2, 2), look);
    } else if (kind == "button-primary") {
        PrimaryButtonBody(p, Inner(rect, 2, 2), look);
    } else if (kind == "profile" || kind == "toggle") {
        ToggleBody(p, Inner(rect, 2, 2), look);
    } else if (kind.starts_with("mode-")) {
        ToggleBody(p, Inner(rect, 2, 2), look);
        ModeIcon(p, Inner(rect, 2, 2), kind, look);
    } else if (kind == "tab") {
        PaintTab(p, rect, look);
    } else if (kind.starts_with("icon-")) {
        PaintIconButton(p, rect, kind, look);
    } else if (kind == "lang") {
        PaintLanguage(p, rect, look);
    } else if (kind == "brand") {
        PaintBrand(p, rect, look);
    } else if (kind == "status") {
        PaintStatus(p, rect);
    } else if (kind == "value" || kind == "counter") {
        Well(p, Inner(rect, 0.5, 0.5), 5);
    } else if (kind == "display") {
        PaintDisplay(p, rect);
    } else if (kind == "function") {
        PaintFunction(p, rect, look);
    } else if (kind == "switch") {
        PaintSwitch(p, rect, look);
    } else if (kind == "dpi-select") {
        PaintDpiSelect(p, rect, look);
    } else if (kind == "slider-step") {
        PaintSliderStep(p, rect, look);
    } else if (kind == "marker") {
        PaintMarker(p, rect, look);
    } else if (kind == "mouse-button") {
        PaintMouseButton(p, rect, look, context.mouse);
    } else if (kind == "mouse-wheel") {
        PaintMouseWheel(p, rect, look);
    } else if (kind == "mouse-dpi") {
        PaintMouseDpi(p, rect, look);
    } else if (kind == "mouse-side") {
        PaintMouseSide(p, rect, look);
    } else if (kind == "step") {
        PaintStep(p, rect, look);
    } else if (kind == "bar") {
        PaintBar(p, rect, look);
    } else if (kind == "plus" || kind == "minus") {
        PaintPlusMinus(p, rect, kind == "plus", look);
    } else if (kind == "record") {
        PaintRecord(p, rect, look);
    } else if (kind == "led-preview") {
        PaintLedPreview(p, rect, context.led);
    } else if (kind.starts_with("legend-")) {
        PaintLegend(p, rect, kind);
    } else if (kind == "title" || kind == "caption" || kind == "label" || kind == "message") {
        // Text only: the program draws it.
    } else {
        // Does not return at once, because the restore below must run for each branch to balance
        // the save above.
        known = false;
    }
    p.restore();
    return known;
}

// Paints a complete opaque cell, with card colour, groove and notch under the knob, so it can
// replace a slider step and still join the groove on both sides. The step is centred on the
// rounded cell and the knob on the exact one, so the two line up best when the cell has whole
// coordinates.
void PaintKnob(QPainter& p, const QRectF& cell) {
    p.save();
    p.setClipRect(cell);
    p.fillRect(cell, kCard);
    PaintSliderStep(p, cell.toRect(), Look::Normal);
    const QRectF knob(cell.center().x() - 7, cell.center().y() - 11, 14, 22);
    // Comes after the groove and before the knob, so the glow lies over the first and under the
    // second.
    Halo(p, knob, 4, WithAlpha(kAccent, 150), 3);
    FillBox(p, knob, 4, kAccentBright, kAccentDeep, QColor(255, 214, 170));
    p.setPen(QPen(QColor(90, 36, 0, 200), 1));
    // Three grip lines, at the centre and 3.5 above and below it.
    for (int i = -1; i <= 1; ++i) {
        const qreal y = knob.center().y() + i * 3.5;
        p.drawLine(QPointF(knob.left() + 4, y), QPointF(knob.right() - 4, y));
    }
    p.restore();
}

}  // namespace pelorix::skin_generator
