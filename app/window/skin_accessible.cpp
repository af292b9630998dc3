/*
 * Presents a window painted from skin pictures to screen readers as a tree: the window, one child
 * for each keyboard stop of the current page, and the status line last. Qt gets the window's
 * interface from the installed factory; the interfaces of the regions are made on first demand and
 * kept by identifier, so a stop keeps the same object. Names and states are worked out at each
 * query from the layout, the UI state and the driver state. In the other direction, the two
 * Announce functions and a filter on the window's paints push focus, value and text changes out,
 * and send nothing while accessibility is inactive.
 */
#include "app/window/skin_accessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "app/window/leaf_accessible.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/ui_text.h"
#include "skin/frame_composer.h"
#include "skin/skin_regions.h"
#include "ui/frame_capture.h"

namespace pelorix {
namespace {

using StopKey = std::pair<FocusList, int>;

namespace mr = main_region;
namespace ar = advanced_region;

// The speed steps, pointer speeds then wheel speeds.
constexpr RegionRange kSpeedSteps{ar::kPointerSpeeds.first, ar::kWheelSpeeds.last};

// The list is looked at before the index because the same index can stand for a different region
// in each list. ChildControl stops end in NoRole: they are real widgets, and child() and
// RegionInterface hand out the widget's own interface for them.
QAccessible::Role RoleOf(const FocusStop& stop) {
    const int i = stop.index;
    switch (stop.list) {
        case FocusList::Main:
            if (mr::kTabs.Contains(i))
                return QAccessible::PageTab;
            if (mr::kButtons.Contains(i))
                return QAccessible::ButtonMenu;
            if (mr::kDpiSwitches.Contains(i))
                return QAccessible::CheckBox;
            if (mr::kProfiles.Contains(i) || mr::kWheel.Contains(i) ||
                mr::kDpiSelects.Contains(i) || mr::kDpiSteps.Contains(i))
                return QAccessible::RadioButton;
            return QAccessible::Button;
        case FocusList::Advanced:
            if (i == ar::kFireSlider)
                return QAccessible::Slider;
            if (i == ar::kRepeat || i == ar::kMacroMode)
                return QAccessible::CheckBox;
            if (kSpeedSteps.Contains(i))
                return QAccessible::RadioButton;
            return QAccessible::Button;
        case FocusList::Color:
            return QAccessible::RadioButton;
        case FocusList::ChildControl:
            break;
    }
    return QAccessible::NoRole;
}

// Regions that show a picture rather than a word, named in the interface
// language (the layout files carry words only for the regions that show them).
QString FallbackName(const FocusStop& stop, Language language) {
    // Both texts are built and one is picked before any %1 is filled in, so callers apply arg() to
    // the result and each language can place the number where its grammar wants it.
    const auto say = [language](const char* english, const char* chinese) {
        return ByLanguage(language, QString::fromUtf8(english), QString::fromUtf8(chinese));
    };
    const int i = stop.index;
    if (stop.list == FocusList::Main) {
        switch (i) {
            case mr::kMinimise:
                return say("Minimise", "最小化");
            case mr::kHide:
                return say("Hide to tray", "隐藏到托盘");
            case mr::kSupport:
                return say("Help", "帮助");
            default:
                break;
        }
        if (mr::kDpiSwitches.Contains(i))
            return say("DPI level %1 on", "DPI 档位 %1 启用").arg(i - mr::kDpiSwitches.first + 1);
        if (mr::kDpiSelects.Contains(i))
            return say("DPI level %1", "DPI 档位 %1").arg(i - mr::kDpiSelects.first + 1);
        // The steps of all levels lie in one run of indices. With d as the offset from the first
        // step, the quotient gives the level and the remainder the step: d = 0 is level 1 step 1,
        // and d = kDpiStepsPerLevel is level 2 step 1.
        if (mr::kDpiSteps.Contains(i))
            return say("DPI level %1 step %2", "DPI 档位 %1 第 %2 级")
                .arg((i - mr::kDpiSteps.first) / mr::kDpiStepsPerLevel + 1)
                .arg((i - mr::kDpiSteps.first) % mr::kDpiStepsPerLevel + 1);
    }
    if (stop.list == FocusList::Advanced) {
        if (i == ar::kFireSlider)
            return say("Fire interval", "连发间隔");
        if (i == ar::kFireUp)
            return say("Fire interval up", "连发间隔增加");
        if (i == ar::kFireDown)
            return say("Fire interval down", "连发间隔减少");
    }
    // The last resort is the bare index, so a region with neither a label nor a name above is
    // still announced as something that can be told from its neighbours.
    return say("Region %1", "区域 %1").arg(i);
}

// The words put before a speed step's own label.
QString SpeedPrefix(bool pointer, Language language) {
    // The trailing space belongs to the prefix because Name() joins it to the label with nothing
    // between.
    return pointer ? ByLanguage(language, QStringLiteral("Pointer speed "),
                                QString::fromUtf8("指针速度 "))
                   : ByLanguage(language, QStringLiteral("Wheel speed "),
                                QString::fromUtf8("滚轮速度 "));
}

// The status line as the window shows it, with the waiting click's number
// always in (the frame blinks it; a screen reader hears the line once).
QString StatusLineNow(CPelorixDlg& window) {
    // The interface and StatusWatch both take the line from here. If the blink were let through,
    // each one would look like a changed line to the watch and be announced again.
    const DriverState& state = window.driverState();
    return QString::fromStdString(
        StatusLineText(state.language.load(), state.handshake.driverReady.load(),
                       state.handshake.startButtonSlot.load(), true, window.uiState().statusNote));
}

class SkinRegionAccessible;

// The status line: a live text whose changes are announced (see StatusWatch).
class SkinStatusAccessible : public LeafAccessible<CPelorixDlg>, public QAccessibleTextInterface {
  public:
    explicit SkinStatusAccessible(CPelorixDlg* window) : LeafAccessible(window) {}

    // Once registered, the interface belongs to Qt's registry and not to the window, so it may be
    // asked after the window has gone; hence the test of window_ before each use.
    bool isValid() const override { return !window_.isNull(); }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QRect rect() const override {
        if (!window_)
            return {};
        // Layout regions are in window coordinates while accessibility wants screen coordinates.
        // Only the corner is mapped; the size is used as it stands.
        const SkinRegion& r = window_->layout().mainRegions[mr::kStatus];
        return {window_->mapToGlobal(QPoint(r.x, r.y)), QSize(r.width, r.height)};
    }
    QString text(QAccessible::Text t) const override {
        // Name and Value give the same line, so a reader finds the status whichever it asks for.
        // Other kinds of text stay empty.
        if (!window_ || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return StatusLineNow(*window_);
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invalid = window_.isNull();
        s.readOnly = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : nullptr;
    }

    // Plain text without a caret or a selection.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        // The end offset is exclusive and mid() wants a length: start 3 and end 7 give mid(3, 4),
        // the characters 3 to 6.
        return text(QAccessible::Name).mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(text(QAccessible::Name).size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Whatever offset is asked for, the answer is one run over the whole line with no attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// Watches the window's paints (every change of the status line is painted)
// and announces a changed status line as a change of its name and text.
class StatusWatch : public QObject {
  public:
    // The window's one watch, made with the status line's interface on first use.
    static StatusWatch& Of(CPelorixDlg* window) {
        // The object name is what keeps this to one watch per window: a second call finds the
        // first watch among the window's direct children. The cast below relies on no other child
        // bearing this name, as StatusWatch has no Q_OBJECT to check it by. The window, as parent,
        // deletes the watch.
        const QString name = QStringLiteral("pelorixStatusWatch");
        if (auto* found = window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return *static_cast<StatusWatch*>(found);
        auto* watch = new StatusWatch(window);
        watch->setObjectName(name);
        return *watch;
    }
    QAccessible::Id status() const { return status_; }

  protected:
    // The line is worked out from the state, not from the pixels, so it does not matter that the
    // filter runs before the window has painted. While accessibility is inactive said_ keeps its
    // old value, and a difference is announced at the first paint after it becomes active. False
    // lets the paint go on to the window.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && QAccessible::isActive()) {
            const QString now = StatusLineNow(*window_);
            QAccessibleInterface* status = QAccessible::accessibleInterface(status_);
            // said_ moves on only after both events are sent, so a change met while the interface
            // cannot be found is tried again at the next paint.
            if (now != said_ && status != nullptr) {
                // The text event replaces the whole old line from offset 0 and needs the old text,
                // so it is built before said_ is overwritten.
                QAccessibleTextUpdateEvent text(status, 0, said_, now);
                QAccessible::updateAccessibility(&text);
                QAccessibleEvent name(status, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&name);
                said_ = now;
            }
        }
        return false;
    }

  private:
    // The registry takes over the new status interface, and only its identifier is kept. said_
    // starts as the present line, so that the line already showing is not announced as a change.
    explicit StatusWatch(CPelorixDlg* window)
        : QObject(window),
          window_(window),
          status_(QAccessible::registerAccessibleInterface(new SkinStatusAccessible(window))),
          said_(StatusLineNow(*window)) {
        window->installEventFilter(this);
    }

    CPelorixDlg* window_;
    QAccessible::Id status_;
    QString said_;
};

class SkinWindowAccessible : public QAccessibleWidget {
  public:
    explicit SkinWindowAccessible(CPelorixDlg* window)
        : QAccessibleWidget(window, QAccessible::Window), dlg_(window) {
        statusId_ = StatusWatch::Of(window).status();
    }

    // Worked out anew at each call because the page decides which stops exist. A child index is
    // therefore good only until the page changes; the same number may then mean another region.
    std::vector<FocusStop> Stops() const {
        return FocusOrderOf(dlg_->layout(), dlg_->uiState().page.load());
    }
    CPelorixDlg* dlg() const { return dlg_; }

    // The keyboard's stops in their order, then the status line.
    int childCount() const override { return static_cast<int>(Stops().size()) + 1; }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override { return ChildAtPoint(*this, x, y); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return dlg_->windowTitle();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* Interface(const FocusStop& stop) const;

  private:
    CPelorixDlg* dlg_;
    QAccessible::Id statusId_ = 0;
    // Mutable because interfaces are made during const queries. Identifiers are kept rather than
    // pointers, so that an interface deleted meanwhile is noticed on lookup instead of being used.
    mutable std::map<StopKey, QAccessible::Id> ids_;
};

// One painted region as a leaf of the tree. It keeps its own copy of the stop, since the vector
// that Stops() returns is gone soon after the interface is made.
class SkinRegionAccessible : public LeafAccessible<CPelorixDlg>,
                             public QAccessibleValueInterface,
                             public QAccessibleActionInterface {
  public:
    SkinRegionAccessible(CPelorixDlg* window, FocusStop stop)
        : LeafAccessible(window), stop_(stop) {}

    bool isValid() const override { return !window_.isNull(); }
    QAccessible::Role role() const override { return RoleOf(stop_); }
    QRect rect() const override {
        if (!window_)
            return {};
        const SkinRegion& r = stop_.region;
        return {window_->mapToGlobal(QPoint(r.x, r.y)), QSize(r.width, r.height)};
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !window_)
            return {};
        return Name();
    }
    QAccessible::State state() const override;
    // The result is a bare void pointer and the bases lie at different addresses in the object, so
    // each cast must name its base or the caller would use the wrong function table. Only the fire
    // slider owns up to a value; the other regions inherit the value functions but do not offer
    // them.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && stop_.list == FocusList::Advanced &&
            stop_.index == ar::kFireSlider)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Press clicks the region, as Space does; a slot field's click shows its menu.
    QStringList actionNames() const override {
        return {role() == QAccessible::ButtonMenu ? showMenuAction() : pressAction()};
    }
    // Only the one action offered for the region's role is carried out; another standard name,
    // such as the one for setting focus, is ignored. The work goes through the window's keyboard
    // object, so a reader's press takes no separate path.
    void doAction(const QString& name) override {
        if (window_ && actionNames().contains(name))
            window_->keyboard().Activate(stop_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The fire interval in milliseconds.
    QVariant currentValue() const override {
        if (!window_)
            return {};
        // The lock is held until the return value has been built, so the fire time is copied out
        // under it.
        std::lock_guard lock(window_->driverState().profileLock);
        return window_->driverState().config.fireTime;
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return kMaxFireTime; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    // The sources are tried in order: the text painted in the region (main list only), the
    // layout's label, then FallbackName. A slot field leaves early with its button number, even
    // when nothing is painted in it.
    QString Name() const {
        const Language language = window_->driverState().language.load();
        // The text the frame shows in the region: a slot's function, a label.
        QString shown;
        if (stop_.list == FocusList::Main) {
            const FrameInputs inputs =
                CaptureFrameInputs(window_->layout(), window_->uiState(), window_->driverState());
            // The main frame's draw steps are composed again just to find the words, so the name
            // follows what the window shows without a second table. The first non-empty text step
            // with exactly the stop's region wins.
            for (const DrawStep& step : ComposeMainFrame(inputs)) {
                if (step.kind == DrawStepKind::Text && !step.text.empty() &&
                    step.region == stop_.region) {
                    shown = QString::fromStdString(step.text);
                    break;
                }
            }
        }
        // A slot field shows only its function; the listener also needs to
        // know which button it belongs to.
        if (stop_.list == FocusList::Main && mr::kButtons.Contains(stop_.index))
            return SlotFieldName(stop_.index - mr::kButtons.first + 1, shown, language);
        if (!shown.isEmpty())
            return shown;
        const SkinLayout& layout = window_->layout();
        const auto at = static_cast<std::size_t>(stop_.index);
        // The last branch stands for the colour list. A ChildControl stop would fall into it too,
        // but no region interface is made for those.
        const std::string label = stop_.list == FocusList::Main       ? layout.mainLabels[at]
                                  : stop_.list == FocusList::Advanced ? layout.advancedLabels[at]
                                                                      : layout.colorLabels[at];
        QString name = QString::fromStdString(label);
        // Pointer and wheel steps are both in kSpeedSteps; the prefix says which of the two a bare
        // step label belongs to.
        if (stop_.list == FocusList::Advanced && kSpeedSteps.Contains(stop_.index))
            name = SpeedPrefix(ar::kPointerSpeeds.Contains(stop_.index), language) + name;
        return name.isEmpty() ? FallbackName(stop_, language) : name;
    }

    FocusStop stop_;
};

QAccessible::State SkinRegionAccessible::state() const {
    QAccessible::State s;
    if (!window_) {
        s.invalid = true;
        return s;
    }
    s.focusable = true;
    const FocusStop* focused = window_->keyboard().Current();
    // List and index together identify a stop; the index alone could match a region of another
    // list.
    s.focused = focused != nullptr && focused->list == stop_.list && focused->index == stop_.index;
    const QAccessible::Role r = role();
    s.checkable = r == QAccessible::CheckBox || r == QAccessible::RadioButton;
    s.hasPopup = r == QAccessible::ButtonMenu;  // a slot field opens its function menu
    const int i = stop_.index;
    const Page page = window_->uiState().page.load();
    DriverState& driver = window_->driverState();
    // Held to the end of the function, because c refers to the live configuration and is not a
    // copy.
    std::lock_guard lock(driver.profileLock);
    const MouseConfig& c = driver.config;
    // A list's current value (ui/focus_order.h), else the region's own switch.
    bool on = IsCurrentValue(stop_, c, driver.currentProfile.load());
    if (stop_.list == FocusList::Main && mr::kTabs.Contains(i))
        s.selected = on = static_cast<int>(page) == i - mr::kTabs.first;
    else if (stop_.list == FocusList::Main && mr::kDpiSwitches.Contains(i))
        on = c.dpiEnabled[static_cast<std::size_t>(i - mr::kDpiSwitches.first)];
    else if (stop_.list == FocusList::Advanced && i == ar::kMacroMode)
        on = c.MACRO_MODE2 != 0;
    // IsCurrentValue is asked for every stop, but its answer is reported only for roles that have
    // a checked state; for plain buttons, slot fields and the slider it is dropped.
    if (s.checkable || r == QAccessible::PageTab)
        s.checked = on;
    return s;
}

// Giving the same object for the same stop matters beyond saving work: indexOfChild compares
// pointers, and events must carry the identifier a reader already knows from the tree. The
// registry owns what is created here.
QAccessibleInterface* SkinWindowAccessible::Interface(const FocusStop& stop) const {
    const StopKey key{stop.list, stop.index};
    if (const auto found = ids_.find(key); found != ids_.end()) {
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(found->second))
            return existing;
    }
    auto* created = new SkinRegionAccessible(dlg_, stop);
    ids_[key] = QAccessible::registerAccessibleInterface(created);
    return created;
}

// With 12 stops, indices 0 to 11 are the stops, 12 is the status line, and -1 or 13 gives null.
// The status test comes first because its index lies just past the range the next check allows.
QAccessibleInterface* SkinWindowAccessible::child(int index) const {
    const std::vector<FocusStop> stops = Stops();
    if (index == static_cast<int>(stops.size()))
        return QAccessible::accessibleInterface(statusId_);
    if (index < 0 || index >= static_cast<int>(stops.size()))
        return nullptr;
    const FocusStop& stop = stops[static_cast<std::size_t>(index)];
    if (stop.list == FocusList::ChildControl) {
        QWidget* control = dlg_->keyboard().ChildControl(stop.index);
        if (control == nullptr)
            return nullptr;
        // The controls show no caption of their own.
        static const std::array<std::pair<const char*, const char*>, 4> kNames = {{
            {"Repeat count", "重复次数"},
            {"Macro name", "宏名称"},
            {"Macros", "宏列表"},
            {"Macro events", "宏事件"},
        }};
        // The names are looked up by the control's index, 0 for the repeat count up to 3 for the
        // macro events, without a range check. A further child control needs its entry in kNames
        // first.
        const auto& [english, chinese] = kNames[static_cast<std::size_t>(stop.index)];
        const QString name = ByLanguage(dlg_->driverState().language.load(),
                                        QString::fromUtf8(english), QString::fromUtf8(chinese));
        // Setting a name makes Qt send a name change event, so it is set only when it differs;
        // otherwise every walk over the children would announce it. A switch of language is picked
        // up at the next query.
        if (control->accessibleName() != name)
            control->setAccessibleName(name);
        return QAccessible::queryAccessibleInterface(control);
    }
    return Interface(stop);
}

// Searches by pointer through child(), which makes the interfaces of the stops it passes. A region
// that is not on the current page gives -1.
int SkinWindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const int count = childCount();
    for (int i = 0; i < count; ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

// Qt offers the factory objects of many kinds; null for those other than the skin window leaves
// them to other factories or to Qt's own interface.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* window = qobject_cast<CPelorixDlg*>(object))
        return new SkinWindowAccessible(window);
    return nullptr;
}

QAccessibleInterface* RegionInterface(QWidget* window, const FocusStop& stop) {
    auto* dlg = qobject_cast<CPelorixDlg*>(window);
    // Asking isActive first keeps the tree from being built on focus moves that no reader follows.
    if (dlg == nullptr || !QAccessible::isActive())
        return nullptr;
    // The interface found for the window may be of another kind, for instance Qt's own if it was
    // made before the factory was installed; there are then no regions to announce.
    auto* parent = dynamic_cast<SkinWindowAccessible*>(QAccessible::queryAccessibleInterface(dlg));
    if (parent == nullptr)
        return nullptr;
    if (stop.list == FocusList::ChildControl) {
        QWidget* control = dlg->keyboard().ChildControl(stop.index);
        return control != nullptr ? QAccessible::queryAccessibleInterface(control) : nullptr;
    }
    return parent->Interface(stop);
}

}  // namespace

// Must run before Qt is first asked for the window's interface: Qt keeps the interface it made for
// an object, so a factory installed later would not be consulted for that window. Repeated calls
// do nothing.
void InstallSkinAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&Factory); });
}

void AnnounceSkinFocus(QWidget* window, const FocusStop& stop) {
    if (QAccessibleInterface* region = RegionInterface(window, stop)) {
        QAccessibleEvent event(region, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void AnnounceSkinChange(QWidget* window, const FocusStop& stop) {
    QAccessibleInterface* region = RegionInterface(window, stop);
    if (region == nullptr)
        return;
    // A region with a value, such as the fire slider, is announced with the value itself, read
    // after the change; callers must therefore have stored it and must not hold profileLock, which
    // currentValue() takes.
    if (region->valueInterface() != nullptr) {
        QAccessibleValueChangeEvent event(region, region->valueInterface()->currentValue());
        QAccessible::updateAccessibility(&event);
    }
    QAccessible::State changed;
    // In this event a set bit means that the state changed, not that it is now on. The reader asks
    // state() for the new value, so the same event serves for checking and unchecking.
    changed.checked = true;
    QAccessibleStateChangeEvent event(region, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace pelorix
