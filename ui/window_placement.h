#pragma once
// Where the main window and the menus go on the screens, without the toolkit:
// the first show centred on the screen of the pointer, every later show and
// every popup kept wholly on a screen.

#include <span>

namespace pelorix {

struct PlaceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PlaceRect&, const PlaceRect&) = default;
};

struct PlacePoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const PlacePoint&, const PlacePoint&) = default;
};

// rect moved the least so that it lies wholly in area; a rect wider or taller
// than the area keeps its left or top edge on the area's.
PlaceRect KeptInside(PlaceRect rect, PlaceRect area);

// The index of the screen (their usable areas) that holds point, else the one
// nearest to it; -1 when there are none.
int ScreenIndexAt(std::span<const PlaceRect> screens, PlacePoint point);

// The window's rectangle for a show. The first show centres it on the screen
// holding the pointer; later shows keep its position, moved onto the screen
// that holds most of it (the pointer's when it is on none).
PlaceRect PlaceWindow(PlaceRect window, std::span<const PlaceRect> screens, PlacePoint pointer,
                      bool firstShow);

}  // namespace pelorix
