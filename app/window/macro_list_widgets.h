#pragma once
// The event list's widgets: a list whose selected line can be edited in place
// through a small edit box laid over it.

#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointer>

namespace pelorix {

// The character that asks the event list to open its edit box.
inline constexpr int kEditRequestCode = 1;

// The in-place edit box of the event list: Enter commits, Esc cancels, losing
// the focus commits.
class CEditHelper : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

  Q_SIGNALS:
    void endEditRequested(bool commit);

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The event list: a list whose selected line can be edited in place, and
// whose right-button releases the page turns into the context menu.
class CEditableListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit CEditableListBox(QWidget* parent);
    ~CEditableListBox() override;

    // A character sent to the list; code 1 opens the edit box over the
    // selected line. Typed characters never open it (Ctrl+A stays select-all).
    void SendCharacter(int code);
    void BeginEdit();
    // Closes the edit box; committing replaces the line's text with the
    // box's when it differs. Then editEnded, also when cancelled.
    void EndEdit(bool commit);

    CEditHelper* editBox() const { return edit_; }
    int editedLine() const { return editedLine_; }

  Q_SIGNALS:
    void editEnded();
    // viewportPos: in the list's client area; globalPos: on the screen.
    void rightButtonReleased(QPoint viewportPos, QPoint globalPos);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<CEditHelper> edit_;
    int editedLine_ = -1;
    int editRequest_ = 0;
};

}  // namespace pelorix
