/*
 * Ties four Win32 child controls to a controller that holds the macro rules. Views travel from the
 * controller through Show into the controls, which are rewritten where they differ, and control
 * notifications travel back through OnCommand. A flag shared by both directions keeps the page's
 * own writes from being reported as typing. Two windows, the event list and the edit box laid over
 * one of its lines, are subclassed and find the page through a window property. Recording takes a
 * desktop-wide keyboard hook, which reaches the page through a file-level pointer. Controls must
 * be created before views can show, and an open edit ends before the list under it goes.
 */
#include "app/win32/macro_page.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/win32/file_dialog.h"
#include "config/program_paths.h"
#include "macros/event_list_menu.h"
#include "macros/macro_file.h"
#include "ui/page_texts.h"

namespace pelorix {

namespace {

// The one page whose recording the keyboard hook feeds; a hook procedure
// has no context of its own.
MacroPage* g_recordingPage = nullptr;

// Window procedures are static, so the page's pointer travels as a property on the window itself.
// The event list and the edit box use the same name, which cannot clash because properties belong
// to one window each.
constexpr const wchar_t* kPageProperty = L"Pelorix.MacroPage";
// The lists' selection, the skin's accent.
constexpr COLORREF kListAccent = RGB(255, 140, 0);

// The buffer holds one character more than the reported length, for the terminator Windows writes.
// The reported length may be larger than the real one, so the string is cut to the count actually
// copied: "abc" gives a buffer of 4 and a result of 3.
std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

// An index the list does not have yields an empty string. LB_GETTEXT writes a terminator too,
// hence the extra character that is cut off again.
std::wstring LineOf(HWND list, int line) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
    if (length == LB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(line),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Converted to UTF-8 so the result compares directly with a view's lines. An error count of -1 is
// raised to 0 for the reservation, and the loop then does not run.
std::vector<std::string> LinesOf(HWND list) {
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        lines.push_back(Utf8(LineOf(list, i)));
    return lines;
}

// The lists are made without LBS_SORT, so LB_ADDSTRING appends and the indices match the view's.
// The temporary wide string lives until SendMessageW returns, and LBS_HASSTRINGS makes the list
// keep its own copy.
void AddLine(HWND list, const std::string& text) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void SetSelectedLine(HWND list, int line) {
    // -1 clears the selection.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

// Builds three levels: place, then button, then down or up, the command for each leaf being
// kEventListInsertCommands[place][button][0 for down, 1 for up]. Submenus attached with MF_POPUP
// belong to their parent, so the caller frees the whole tree with one DestroyMenu on the result.
HMENU MakeEventListMenu(Language language) {
    const EventListMenuTexts& texts = EventListMenuTextsOf(language);
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < texts.inserts.size(); ++i) {
        const EventListInsertItems& insert = texts.inserts[i];
        HMENU place = CreatePopupMenu();
        for (std::size_t b = 0; b < insert.buttons.size(); ++b) {
            const EventListButtonItems& button = insert.buttons[b];
            HMENU actions = CreatePopupMenu();
            AppendMenuW(actions, MF_STRING, kEventListInsertCommands[i][b][0],
                        Wide(button.down).c_str());
            AppendMenuW(actions, MF_STRING, kEventListInsertCommands[i][b][1],
                        Wide(button.up).c_str());
            AppendMenuW(place, MF_POPUP, reinterpret_cast<UINT_PTR>(actions),
                        Wide(button.button).c_str());
        }
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(place), Wide(insert.title).c_str());
    }
    AppendMenuW(menu, MF_STRING, kCmdModifyDelay, Wide(texts.modify).c_str());
    AppendMenuW(menu, MF_STRING, kCmdDelete, Wide(texts.remove).c_str());
    return menu;
}

}  // namespace

// No control exists until Create. Members are initialised in the order of their declaration, and
// controller_ is built from state_, ui_ and userFolder_, so it must stay declared after them. The
// objects held by reference have to outlive the page.
MacroPage::MacroPage(HWND window, DriverState& state, UiState& ui, const SkinLayout& layout,
                     const LabelFonts& fonts, std::string userFolder, std::function<void()> repaint)
    : window_(window),
      state_(state),
      ui_(ui),
      layout_(layout),
      fonts_(fonts),
      userFolder_(std::move(userFolder)),
      repaint_(std::move(repaint)) {}

// The hook goes first so that no key reaches a page being torn down. The brush goes last, because
// the controls paint their background with it while they exist.
MacroPage::~MacroPage() {
    ReleaseKeyboard();
    Destroy();
    DeleteObject(background_);
}

// For a child window the menu parameter carries the control's identifier. WM_SETFONT does not hand
// over the font: fonts_ keeps owning it and must outlive the control.
HWND MacroPage::MakeControl(const wchar_t* kind, DWORD style, const SkinControlRect& at, int id) {
    const SkinRect& r = at.rect;
    HWND control = CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Of(language())), FALSE);
    return control;
}

// Does nothing when the controls are there already. The event list is made last, and created()
// tests that handle, so it turns true once the other three have been made.
void MacroPage::Create() {
    if (created() || window_ == nullptr)
        return;
    repeatCountBox_ = MakeControl(L"EDIT", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP,
                                  layout_.repeatCountEditRect, kRepeatCountBoxId);
    macroNameBox_ = MakeControl(L"EDIT", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP,
                                layout_.macroNameEditRect, kMacroNameBoxId);
    // Drawn here: the selection in the skin's orange, as on Linux.
    const DWORD list = WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED |
                       LBS_HASSTRINGS | WS_TABSTOP;
    macroList_ = MakeControl(L"LISTBOX", list, layout_.macroListRect, kMacroListId);
    eventList_ = MakeControl(L"LISTBOX", list, layout_.eventListRect, kEventListId);
    // The event list's right button opens its menu; the list itself has none.
    SetPropW(eventList_, kPageProperty, this);
    // The property is set before the procedure is swapped, since EventListProc falls back to
    // DefWindowProcW when it finds no page.
    eventListBase_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        eventList_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MacroPage::EventListProc)));
    // Told last, so whatever the controller then does through this class finds all four handles
    // set.
    controller_.ControlsCreated();
}

// An open edit is dropped without a commit, and before the event list because it is that list's
// child. The list gets its own procedure back before the property is removed, the reverse of
// Create.
void MacroPage::Destroy() {
    if (!created())
        return;
    if (editBox_ != nullptr) {
        DestroyWindow(editBox_);
        editBox_ = nullptr;
    }
    SetWindowLongPtrW(eventList_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(eventListBase_));
    RemovePropW(eventList_, kPageProperty);
    for (HWND* control : {&repeatCountBox_, &macroNameBox_, &macroList_, &eventList_}) {
        DestroyWindow(*control);
        *control = nullptr;
    }
    controller_.ControlsDestroyed();
}

// Handles are null while the page is not shown; Create picks the current language's font by itself
// later.
void MacroPage::UpdateFont() {
    for (HWND control : {repeatCountBox_, macroNameBox_, macroList_, eventList_}) {
        if (control != nullptr)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Of(language())),
                         TRUE);
    }
}

void MacroPage::OnMacrosLoaded() {
    controller_.OnMacrosLoaded();
}

// A full update ends with the event list as well, so the flag only narrows the work.
void MacroPage::Show(const MacroPageView& view, bool eventListOnly) {
    if (eventListOnly)
        SyncEventList(view);
    else
        SyncControls(view);
}

void MacroPage::FocusMacroList() {
    if (macroList_ != nullptr)
        SetFocus(macroList_);
}

void MacroPage::FocusEventList() {
    if (eventList_ != nullptr)
        SetFocus(eventList_);
}

// Each text is written only when it differs from what the control shows. Setting an edit box's
// text puts the caret back at the start, so rewriting an equal text would disturb someone typing
// in it.
void MacroPage::SyncControls(const MacroPageView& view) {
    if (!created())
        return;
    syncing_ = true;
    if (LinesOf(macroList_) != view.macroNames) {
        SendMessageW(macroList_, LB_RESETCONTENT, 0, 0);
        for (const std::string& name : view.macroNames)
            AddLine(macroList_, name);
    }
    SetSelectedLine(macroList_, view.macroSelection);
    // Setting a box's text sends EN_CHANGE; syncing_ keeps it out of the view.
    if (Utf8(TextOf(macroNameBox_)) != view.nameText)
        SetWindowTextW(macroNameBox_, Wide(view.nameText).c_str());
    if (Utf8(TextOf(repeatCountBox_)) != view.repeatText)
        SetWindowTextW(repeatCountBox_, Wide(view.repeatText).c_str());
    EnableWindow(repeatCountBox_, view.repeatEnabled ? TRUE : FALSE);
    syncing_ = false;
    SyncEventList(view);
}

// With A, B shown and A, B, C wanted, only C is added, which avoids refilling a long list for each
// recorded line. With A, X shown the list is emptied and refilled from index 0. The size test
// comes first because std::equal would otherwise read past the end of a shorter list of lines.
void MacroPage::SyncEventList(const MacroPageView& view) {
    if (!created())
        return;
    syncing_ = true;
    const std::vector<std::string>& lines = view.events.lines;
    const std::vector<std::string> shown = LinesOf(eventList_);
    // While recording lines are only ever appended; keep what is shown then.
    const bool prefix =
        shown.size() <= lines.size() && std::equal(shown.begin(), shown.end(), lines.begin());
    if (!prefix)
        SendMessageW(eventList_, LB_RESETCONTENT, 0, 0);
    for (std::size_t i = prefix ? shown.size() : 0; i < lines.size(); ++i)
        AddLine(eventList_, lines[i]);
    SetSelectedLine(eventList_, view.eventSelection);
    syncing_ = false;
}

// The result says whether the message came from one of the four controls, not whether anything was
// done with it. While syncing_ is set a notification is still claimed, but the controller does not
// hear of it.
bool MacroPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const HWND from = reinterpret_cast<HWND>(lParam);
    // Menu and accelerator commands carry no control handle and are left to the caller.
    if (from == nullptr || !created() || syncing_)
        return from != nullptr && (from == macroNameBox_ || from == repeatCountBox_ ||
                                   from == macroList_ || from == eventList_);
    const int notification = HIWORD(wParam);
    if (from == macroNameBox_ && notification == EN_CHANGE) {
        controller_.NameTyped(Utf8(TextOf(macroNameBox_)));
    } else if (from == repeatCountBox_ && notification == EN_CHANGE) {
        controller_.RepeatTyped(Utf8(TextOf(repeatCountBox_)));
    } else if (from == macroList_ && notification == LBN_SELCHANGE) {
        // LB_GETCURSEL gives -1 when nothing is selected, and that value is passed on as it is.
        controller_.MacroChosen(static_cast<int>(SendMessageW(macroList_, LB_GETCURSEL, 0, 0)));
    } else if (from == eventList_ && notification == LBN_SELCHANGE) {
        controller_.EventChosen(static_cast<int>(SendMessageW(eventList_, LB_GETCURSEL, 0, 0)));
    } else {
        return from == macroNameBox_ || from == repeatCountBox_ || from == macroList_ ||
               from == eventList_;
    }
    return true;
}

// The null test is needed because editBox_ is null while no edit is open, and a null control would
// match it. The returned brush stays the page's; the caller must not delete it.
HBRUSH MacroPage::ControlColours(HDC dc, HWND control) const {
    if (control == nullptr ||
        (control != repeatCountBox_ && control != macroNameBox_ && control != macroList_ &&
         control != eventList_ && control != editBox_))
        return nullptr;
    // White on black in the language's font, grey when disabled.
    SetTextColor(dc, IsWindowEnabled(control) ? RGB(255, 255, 255) : RGB(128, 128, 128));
    SetBkColor(dc, RGB(0, 0, 0));
    return background_;
}

// Windows asks for the height while the list is still being created, before its handle is stored
// in the member. The item is therefore recognised by its control identifier, unlike in DrawItem.
bool MacroPage::MeasureItem(MEASUREITEMSTRUCT& item) const {
    if (item.CtlType != ODT_LISTBOX || (item.CtlID != kMacroListId && item.CtlID != kEventListId))
        return false;
    // Lines tall enough for the font's descenders (the underscore of "Left_Key").
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, fonts_.Of(language()));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    // A font 16 high with no external leading gives lines of 19 pixels.
    item.itemHeight = static_cast<UINT>(metrics.tmHeight + metrics.tmExternalLeading + 3);
    return true;
}

// The whole item is repainted on each request, whether it was the selection, the focus or the
// content that changed. The fill comes first and the text is drawn transparently over it.
bool MacroPage::DrawItem(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType != ODT_LISTBOX || (item.hwndItem != macroList_ && item.hwndItem != eventList_))
        return false;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    HBRUSH fill = CreateSolidBrush(selected ? kListAccent : RGB(0, 0, 0));
    FillRect(item.hDC, &item.rcItem, fill);
    DeleteObject(fill);
    if (item.itemID == static_cast<UINT>(-1))
        return true;  // an empty list with the focus
    const std::wstring text = LineOf(item.hwndItem, static_cast<int>(item.itemID));
    HGDIOBJ old = SelectObject(item.hDC, fonts_.Of(language()));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, selected ? RGB(0, 0, 0) : RGB(255, 255, 255));
    RECT r = item.rcItem;
    r.left += 2;
    // DT_NOPREFIX keeps an ampersand in a macro's name as a character instead of turning it into
    // an underline.
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(item.hDC, old);
    return true;
}

// Returns once the box is dismissed; until then window_ is disabled but its messages are still
// dispatched.
void MacroPage::ShowMessage(const std::string& text) {
    MessageBoxW(window_, Wide(text).c_str(), L"Pelorix", MB_OK);
}

namespace {

FileDialogRequest MacroFileRequest(Language language, const std::string& folder, bool save) {
    return FileRequestOf(save ? FileKind::MacroExport : FileKind::MacroImport, language, folder);
}

}  // namespace

// An empty answer from the dialog becomes nullopt. The path is built from UTF-16 because a narrow
// string would be read in the system's code page, not as UTF-8.
std::optional<std::filesystem::path> MacroPage::AskForMacroFile(bool save) {
    const std::string file = AskForFile(window_, MacroFileRequest(language(), userFolder_, save));
    if (file.empty())
        return std::nullopt;
    return std::filesystem::path(Wide(file));
}

// --- recording ---

void MacroPage::TakeKeyboard() {
    if (hook_ != nullptr)
        return;
    // Only while recording: a low-level hook sees every key of the desktop,
    // and the system waits for it on each one.
    g_recordingPage = this;
    // Thread 0 covers all threads of the desktop. Windows calls the hook on the thread that
    // installed it, so that thread must keep pumping messages. The page pointer is set beforehand
    // so that the first key finds it.
    hook_ =
        SetWindowsHookExW(WH_KEYBOARD_LL, &MacroPage::KeyboardHook, GetModuleHandleW(nullptr), 0);
}

// May be called without a hook, as the destructor does when nothing was recorded. The shared
// pointer is cleared only when it is this page's.
void MacroPage::ReleaseKeyboard() {
    if (hook_ != nullptr)
        UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    if (g_recordingPage == this)
        g_recordingPage = nullptr;
}

LRESULT CALLBACK MacroPage::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    MacroPage* page = g_recordingPage;
    // Keys pass on untouched when no recording runs, even if the hook is still installed.
    if (code != HC_ACTION || page == nullptr || !page->controller_.recording())
        return CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // The SYS variants arrive for keys pressed with Alt held, so Alt+F gives press and system both
    // true for the F.
    const bool press = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    const bool system = wParam == WM_SYSKEYDOWN || wParam == WM_SYSKEYUP;
    page->controller_.RecordMessage({press, system, static_cast<int>(key->vkCode)},
                                    CurrentTimeOfDayMs());
    return 1;  // recorded keys reach nothing else
}

// --- the event list's menu and the pause edited in place ---

LRESULT CALLBACK MacroPage::EventListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = static_cast<MacroPage*>(GetPropW(hwnd, kPageProperty));
    if (page == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC base = page->eventListBase_;
    switch (message) {
        case WM_RBUTTONUP:
            page->OnEventListRightClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        // The default handling would pass this message on to the parent window; the menu was
        // already opened on the button's release.
        case WM_CONTEXTMENU:
            return 0;
        case WM_VSCROLL:
        case WM_MOUSEWHEEL:
            // The edit box belongs to its line; a scroll ends the edit.
            if (page->editBox_ != nullptr)
                page->EndEdit(true);
            break;
        default:
            break;
    }
    return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

// The lines have one fixed height, so the height of item 0 serves for all. The controller decides
// from the line and the inside flag whether a menu opens at all.
void MacroPage::OnEventListRightClick(POINT client) {
    if (!created())
        return;
    const int itemHeight = static_cast<int>(SendMessageW(eventList_, LB_GETITEMHEIGHT, 0, 0));
    const int topLine = static_cast<int>(SendMessageW(eventList_, LB_GETTOPINDEX, 0, 0));
    const int line = LineAtPoint(itemHeight, topLine, client.y);
    RECT area{};
    GetClientRect(eventList_, &area);
    const bool inside = PtInRect(&area, client) != 0;
    if (!controller_.RightClickEventList(line, inside))
        return;
    HMENU menu = MakeEventListMenu(language());
    POINT screen = client;
    ClientToScreen(eventList_, &screen);
    // TPM_RETURNCMD makes the call wait and return the chosen identifier, 0 when the menu is
    // dismissed, and TPM_NONOTIFY keeps it from also sending notifications to window_. The menu
    // can thus be destroyed before the command runs.
    const int chosen =
        static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                        screen.x, screen.y, 0, window_, nullptr));
    DestroyMenu(menu);
    if (chosen > 0)
        controller_.RunEventListCommand(chosen);
}

// One edit at a time: a second request is ignored while a box is open. Nothing starts either when
// the list reports no rectangle for the selected line.
void MacroPage::BeginEdit() {
    if (!created() || editBox_ != nullptr)
        return;
    const int line = controller_.eventListState().selectedLine;
    RECT r{};
    if (SendMessageW(eventList_, LB_GETITEMRECT, static_cast<WPARAM>(line),
                     reinterpret_cast<LPARAM>(&r)) == LB_ERR)
        return;
    editedLine_ = line;
    // The box is a child of the event list, so the item's rectangle, given in the list's client
    // coordinates, is used without conversion.
    editBox_ = CreateWindowExW(0, L"EDIT", LineOf(eventList_, line).c_str(),
                               WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, eventList_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(editBox_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.Of(language())), FALSE);
    SetPropW(editBox_, kPageProperty, this);
    editBoxBase_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        editBox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MacroPage::EditBoxProc)));
    // Everything is selected, so the first typed character replaces the old text.
    SendMessageW(editBox_, EM_SETSEL, 0, -1);
    SetFocus(editBox_);
}

LRESULT CALLBACK MacroPage::EditBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = static_cast<MacroPage*>(GetPropW(hwnd, kPageProperty));
    if (page == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC base = page->editBoxBase_;
    switch (message) {
        case WM_GETDLGCODE:
            // Keeps a dialog-style message loop from taking Enter, Esc or Tab before the box sees
            // them.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            // Enter commits, Esc cancels.
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                page->EndEdit(wParam == VK_RETURN);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r' || wParam == 27)
                return 0;  // no beep for the keys handled above
            break;
        case WM_KILLFOCUS:
            // Losing the focus commits; the box goes once this message is done.
            PostMessageW(hwnd, WM_APP, 0, 0);
            break;
        // Arrives from the posted message above. If Enter or Esc ended the edit meanwhile, the
        // window is gone and nothing is left to commit.
        case WM_APP:
            page->EndEdit(true);
            return 0;
        default:
            break;
    }
    return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

// Both ways of ending pass here. The member is cleared before the window is destroyed, so a nested
// call returns at once, and the box's own procedure is restored first, so the focus loss caused by
// DestroyWindow posts no second commit.
void MacroPage::EndEdit(bool commit) {
    if (editBox_ == nullptr)
        return;
    const std::wstring typed = TextOf(editBox_);
    HWND box = editBox_;
    editBox_ = nullptr;
    RemovePropW(box, kPageProperty);
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editBoxBase_));
    DestroyWindow(box);
    const int line = editedLine_;
    editedLine_ = -1;
    if (!created())
        return;
    // The line shows what was typed, as the list the edit lies over would.
    if (commit && line >= 0 && typed != LineOf(eventList_, line)) {
        // A list box has no message to replace a line's text, so the line is deleted and inserted
        // again at the same index.
        SendMessageW(eventList_, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
        SendMessageW(eventList_, LB_INSERTSTRING, static_cast<WPARAM>(line),
                     reinterpret_cast<LPARAM>(typed.c_str()));
    }
    // The controller gets what the list now shows. With "100" in the line and "250" typed, Enter
    // reports "250" and Esc reports "100"; if the line no longer exists it gets nullopt.
    std::optional<std::string> text;
    if (line >= 0 && line < static_cast<int>(SendMessageW(eventList_, LB_GETCOUNT, 0, 0)))
        text = Utf8(LineOf(eventList_, line));
    controller_.EditEnded(text);
    SetFocus(eventList_);
}

}  // namespace pelorix
