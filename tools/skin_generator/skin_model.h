#pragma once
// What the skin generator draws, read from the same layout files the program
// reads: every control is a layout entry whose first field names its kind, so
// a picture can only put a control where the program will look for it.

#include <QRect>
#include <QSize>
#include <string>
#include <vector>

#include "config/language.h"

namespace pelorix::skin_generator {

struct Control {
    int index = 0;
    std::string kind;
    QRect rect;
};

struct Panel {
    std::string kind;
    QRect rect;
};

struct PageModel {
    std::vector<Control> controls;  // ascending index: later ones paint over earlier ones
    std::vector<Panel> panels;
};

struct SkinModel {
    QSize window;                    // main window and every page picture
    QSize menuRow;                   // one row of the function menu
    QSize subMenuRow;                // one row of the advanced function menu
    QSize warning;                   // warning dialog
    std::vector<Panel> frame;        // header, sidebar, footer: on every page
    std::vector<Control> sharedBar;  // main entries 0-19, on every page
    PageModel mainPage;              // main entries 20-99 and main panels
    PageModel advancedPage;
    PageModel colorPage;
    std::vector<Control> warningControls;
    std::vector<QRect> childControls;  // EDIT 3/4, MACRODISPLAY 1/2 of the advanced page
};

// Reads the layout files of one language under layoutDir (holding INI_CN and
// INI_EN). False with a reason in *error when a file is missing, a value is
// malformed or a size the pictures need is absent.
bool LoadSkinModel(const std::string& layoutDir, Language language, SkinModel& model,
                   std::string* error);

// Empty when both models place everything alike (labels may differ), else
// the first difference.
std::string CompareGeometry(const SkinModel& a, const SkinModel& b);

}  // namespace pelorix::skin_generator
