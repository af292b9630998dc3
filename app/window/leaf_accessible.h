#pragma once
// What every child of a skinned window has in common for screen readers: no
// object or children of its own, and a window that may go before it does; and
// how such a window finds the child under a point.

#include <QAccessible>
#include <QPointer>
#include <QWindow>

namespace pelorix {

template <class Window>
class LeafAccessible : public QAccessibleInterface {
  public:
    explicit LeafAccessible(Window* window) : window_(window) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_ ? window_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return window_ ? QAccessible::queryAccessibleInterface(window_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    QPointer<Window> window_;
};

// The first of parent's children whose rectangle holds the screen point (x, y).
inline QAccessibleInterface* ChildAtPoint(const QAccessibleInterface& parent, int x, int y) {
    for (int i = 0; i < parent.childCount(); ++i) {
        QAccessibleInterface* c = parent.child(i);
        if (c != nullptr && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

}  // namespace pelorix
