#pragma once
// The look of the skin: palette and the drawing of each kind of control in
// each of its states. A control only ever paints inside its own rectangle, so
// copying that rectangle from one state picture into another is seamless.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <string>

namespace pelorix::skin_generator {

enum class Look { Normal, Hover, Pressed };

// The LED preview colours: one per DPI level, and unlit.
enum class LedColor { Blue, Pink, Red, Purple, Gray };

namespace palette {
inline const QColor kAccent{255, 138, 28};
inline const QColor kAccentBright{255, 186, 96};
inline const QColor kAccentDeep{196, 84, 4};
inline const QColor kWindowTop{19, 23, 30};
inline const QColor kWindowBottom{10, 12, 16};
inline const QColor kCard{22, 26, 34};
inline const QColor kCardBorder{40, 47, 60};
inline const QColor kWell{11, 13, 18};
inline const QColor kWellBorder{44, 52, 66};
inline const QColor kGlyph{150, 160, 176};
}  // namespace palette

QColor LedRgb(LedColor color);

// A rounded box with a vertical gradient fill and a one-pixel border.
void FillBox(QPainter& p, const QRectF& r, qreal radius, const QColor& top, const QColor& bottom,
             const QColor& border);
// A soft halo of colour around box r, spread pixels wide (paint it first).
void Halo(QPainter& p, const QRectF& r, qreal radius, const QColor& color, int spread);
// A sunken field: dark fill, a shadow along the top, a faint border.
void Well(QPainter& p, const QRectF& r, qreal radius);
// A glowing dot.
void Led(QPainter& p, QPointF centre, qreal radius, const QColor& color, bool lit);

// The main-window style silhouette: cut corners top left and bottom right,
// round ones top right and bottom left.
QPainterPath WindowOutline(const QRectF& r, qreal cut, qreal round);

// A top view of the mouse fitted into r.
QPainterPath MouseBody(const QRectF& r);
// The mouse body drawn unlit, or with its logo and underglow in led.
void PaintMouse(QPainter& p, const QRectF& r, const QColor* led);

struct PaintContext {
    LedColor led = LedColor::Pink;  // what the LED preview shows in this picture
    QRectF mouse;                   // where the main page draws the mouse, if it does
};

// Paints a control of the given kind in look; false for an unknown kind.
bool PaintControl(QPainter& p, const std::string& kind, const QRect& rect, Look look,
                  const PaintContext& context);

// The DPI slider knob over a slider step cell of the given size.
void PaintKnob(QPainter& p, const QRectF& cell);

}  // namespace pelorix::skin_generator
