#pragma once
// What screen readers see of the main window: every region the keyboard can
// reach on the shown page is a child with a role, a name (the text the frame
// shows in it, else its label in the layout), a state and, for the fire
// slider, a value. The advanced page's own controls are the toolkit's.

#include <QWidget>

#include "ui/focus_order.h"

namespace pelorix {

// Makes the toolkit use these interfaces for the main window (once per program).
void InstallSkinAccessibility();

// Tells assistive technology that the keyboard focus moved to stop, or that
// the state or value of stop changed.
void AnnounceSkinFocus(QWidget* window, const FocusStop& stop);
void AnnounceSkinChange(QWidget* window, const FocusStop& stop);

}  // namespace pelorix
