/*
 * Turns one language's layout files into the model the painter works from, and tells whether two
 * such models place things alike. LoadSkinModel lets LoadSkinLayout, the reader from skin/, parse
 * the rectangles, then reads the entries itself for the kind names and for the SKIN, FRAME and
 * PANEL sections. Controls therefore pair a kind read here with a rectangle taken from the parsed
 * layout, while panels get both from the same entry. CompareGeometry works on finished models only
 * and touches no files.
 */
#include "tools/skin_generator/skin_model.h"

#include <cctype>
#include <sstream>

#include "skin/skin_layout.h"

namespace pelorix::skin_generator {

namespace {

// Cuts white space at the end first, then counts it at the front, so "  knob " becomes "knob" and
// a text of blanks only becomes empty, which the callers take as no kind. The casts matter because
// std::isspace is undefined for negative char values, such as bytes of non-ASCII text.
std::string Trimmed(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    while (!text.empty() && !notSpace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && !notSpace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

QRect ToQRect(const SkinRegion& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

// Entries whose kind is empty are free: the program may still read them, but
// nothing is drawn for them.
std::vector<Control> ControlsOf(const std::string& path, const SkinRegion* regions, int first,
                                int last) {
    // Both bounds are inclusive and regions is indexed by the entry number itself, not from first,
    // so the array must reach at least to last. Going upwards yields the ascending index order
    // that PageModel asks for.
    std::vector<Control> controls;
    for (int k = first; k <= last; ++k) {
        std::string kind = Trimmed(ReadLayoutEntry(path, "BUTTONPOS", k).fields[0]);
        if (!kind.empty())
            controls.push_back({k, std::move(kind), ToQRect(regions[k])});
    }
    return controls;
}

// Generator-only sections: keys 1, 2, ... until the first empty kind.
std::vector<Panel> PanelsOf(const std::string& path, const char* section) {
    std::vector<Panel> panels;
    // There is no upper limit; the first empty kind alone ends the loop. A gap hides what follows
    // it: with keys 1, 2 and 4 filled, only two panels are returned.
    for (int k = 1;; ++k) {
        const LayoutEntry entry = ReadLayoutEntry(path, section, k);
        std::string kind = Trimmed(entry.fields[0]);
        if (kind.empty())
            break;
        panels.push_back({std::move(kind), ToQRect(RegionOf(entry))});
    }
    return panels;
}

// The first panel of that kind wins. Without a match the default QSize of -1 by -1 comes back,
// which isEmpty() reports as empty, so LoadSkinModel can recognise the missing size.
QSize SizeOf(const std::vector<Panel>& panels, const std::string& kind) {
    for (const Panel& panel : panels) {
        if (panel.kind == kind)
            return panel.rect.size();
    }
    return {};
}

}  // namespace

bool LoadSkinModel(const std::string& layoutDir, Language language, SkinModel& model,
                   std::string* error) {
    SkinLayout layout;
    std::string problem;
    LayoutReporter reporter;
    reporter.onFileMissing = [&](const std::string& path) { problem = "missing " + path; };
    // Keeps the first complaint only, so a later bad value does not replace it or a missing file's
    // message.
    reporter.onBadValue = [&](const std::string& path, std::string_view section, int entry) {
        if (problem.empty()) {
            problem = "more than six commas in " + path + " [" + std::string(section) + "] " +
                      std::to_string(entry);
        }
    };
    // A reported problem counts as failure even if the loader itself returns true, so a malformed
    // value cannot end up in a picture.
    if (!LoadSkinLayout(layoutDir, language, layout, reporter) || !problem.empty()) {
        *error = problem;
        return false;
    }

    const std::string mainPath = LayoutFilePath(layoutDir, language, LayoutFile::Main);
    const std::string advancedPath = LayoutFilePath(layoutDir, language, LayoutFile::Advanced);
    const std::string colorPath = LayoutFilePath(layoutDir, language, LayoutFile::Color);
    const std::string warningPath = LayoutFilePath(layoutDir, language, LayoutFile::Warning);

    const std::vector<Panel> mainSizes = PanelsOf(mainPath, "SKIN");
    model.window = SizeOf(mainSizes, "window");
    model.menuRow = SizeOf(mainSizes, "menu-row");
    model.subMenuRow = SizeOf(mainSizes, "submenu-row");
    model.warning = SizeOf(PanelsOf(warningPath, "SKIN"), "window");
    // isEmpty() also holds for a zero or negative width or height, so a size of 0 by 40 is refused
    // like an absent one. The model has been partly written by now, so callers must not use it
    // after a false return.
    if (model.window.isEmpty() || model.menuRow.isEmpty() || model.subMenuRow.isEmpty() ||
        model.warning.isEmpty()) {
        *error = "a picture size (SKIN window, menu-row, submenu-row) is missing";
        return false;
    }

    model.frame = PanelsOf(mainPath, "FRAME");
    // The main file's entries are split here: 0 to 19 are drawn on every page, 20 and up on the
    // main page only. The ranges must neither overlap nor leave a hole, or a control would be
    // listed twice or not at all.
    model.sharedBar = ControlsOf(mainPath, layout.mainRegions.data(), 0, 19);
    model.mainPage = {ControlsOf(mainPath, layout.mainRegions.data(), 20, kMainEntryCount - 1),
                      PanelsOf(mainPath, "PANEL")};
    model.advancedPage = {
        ControlsOf(advancedPath, layout.advancedRegions.data(), 0, kAdvancedEntryCount - 1),
        PanelsOf(advancedPath, "PANEL")};
    model.colorPage = {ControlsOf(colorPath, layout.colorRegions.data(), 0, kColorEntryCount - 1),
                       PanelsOf(colorPath, "PANEL")};
    model.warningControls =
        ControlsOf(warningPath, layout.warningRegions.data(), 0, kWarningEntryCount - 1);
    // The order is part of the model, since CompareGeometry compares this list position by
    // position.
    model.childControls = {
        ToQRect(layout.repeatCountEditRect.region), ToQRect(layout.macroNameEditRect.region),
        ToQRect(layout.macroListRect.region), ToQRect(layout.eventListRect.region)};
    return true;
}

namespace {

std::string Describe(const QRect& r) {
    std::ostringstream out;
    out << r.x() << "," << r.y() << "," << r.width() << "," << r.height();
    return out.str();
}

// The sizes are compared first, so that b[i] exists for each i below. Indexes are compared too:
// the same button moved from entry 21 to 22 counts as a difference even if its kind and rectangle
// stay.
std::string CompareControls(const char* what, const std::vector<Control>& a,
                            const std::vector<Control>& b) {
    if (a.size() != b.size())
        return std::string(what) + ": different entries";
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index != b[i].index || a[i].kind != b[i].kind || a[i].rect != b[i].rect) {
            return std::string(what) + " entry " + std::to_string(a[i].index) + ": " + a[i].kind +
                   " " + Describe(a[i].rect) + " vs " + b[i].kind + " " + Describe(b[i].rect);
        }
    }
    return {};
}

std::string ComparePanels(const char* what, const std::vector<Panel>& a,
                          const std::vector<Panel>& b) {
    if (a.size() != b.size())
        return std::string(what) + ": different panels";
    // Adding 1 turns the position into the layout key, because PanelsOf starts at key 1 and stops
    // at the first gap.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].rect != b[i].rect)
            return std::string(what) + " panel " + std::to_string(i + 1) + " differs";
    }
    return {};
}

}  // namespace

std::string CompareGeometry(const SkinModel& a, const SkinModel& b) {
    if (a.window != b.window || a.menuRow != b.menuRow || a.subMenuRow != b.subMenuRow ||
        a.warning != b.warning) {
        return "picture sizes differ";
    }
    if (a.childControls != b.childControls)
        return "child control rectangles differ";
    // The list is built in full before the loop starts, so each comparison runs even when an early
    // one differs. Its order decides which difference is reported.
    for (const std::string& difference :
         {ComparePanels("frame", a.frame, b.frame),
          CompareControls("shared bar", a.sharedBar, b.sharedBar),
          CompareControls("main page", a.mainPage.controls, b.mainPage.controls),
          ComparePanels("main page", a.mainPage.panels, b.mainPage.panels),
          CompareControls("advanced page", a.advancedPage.controls, b.advancedPage.controls),
          ComparePanels("advanced page", a.advancedPage.panels, b.advancedPage.panels),
          CompareControls("colour page", a.colorPage.controls, b.colorPage.controls),
          ComparePanels("colour page", a.colorPage.panels, b.colorPage.panels),
          CompareControls("warning", a.warningControls, b.warningControls)}) {
        if (!difference.empty())
            return difference;
    }
    return {};
}

}  // namespace pelorix::skin_generator
