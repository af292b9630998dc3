#include "app/window/macro_list_widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace pelorix {

namespace {

constexpr int kEditBoxMargin = 2;  // the edit box stands out above and below its line

}  // namespace

// --- CEditHelper ---

void CEditHelper::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT endEditRequested(true);
    } else if (event->key() == Qt::Key_Escape) {
        Q_EMIT endEditRequested(false);
    }
    QLineEdit::keyReleaseEvent(event);
}

void CEditHelper::focusOutEvent(QFocusEvent* event) {
    Q_EMIT endEditRequested(true);
    QLineEdit::focusOutEvent(event);
}

// --- CEditableListBox ---

CEditableListBox::CEditableListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the top line is the scroll value
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

CEditableListBox::~CEditableListBox() {
    if (edit_ != nullptr)
        edit_->disconnect(this);
}

void CEditableListBox::SendCharacter(int code) {
    editRequest_ = code;
    BeginEdit();
}

void CEditableListBox::BeginEdit() {
    if (editRequest_ != kEditRequestCode)
        return;
    editRequest_ = 0;
    const int row = currentRow();
    if (row < 0 || row >= count() || edit_ != nullptr)
        return;
    QListWidgetItem* line = item(row);
    scrollToItem(line);  // before the box exists, so the scroll does not close it
    auto* box = new CEditHelper(viewport());
    // The box looks like an ordinary edit box, not like the black list.
    box->setPalette(QApplication::palette());
    box->setGeometry(visualItemRect(line).adjusted(0, -kEditBoxMargin, 0, kEditBoxMargin));
    box->setFont(font());
    box->setText(line->text());
    box->selectAll();
    edit_ = box;
    editedLine_ = row;
    connect(box, &CEditHelper::endEditRequested, this, &CEditableListBox::EndEdit);
    box->show();
    box->setFocus();
}

void CEditableListBox::EndEdit(bool commit) {
    if (edit_ == nullptr)
        return;
    CEditHelper* box = edit_;
    edit_ = nullptr;
    // The box is closing: its focus loss below must not end the edit again.
    box->disconnect(this);
    const QString text = box->text();
    if (commit && editedLine_ >= 0 && editedLine_ < count() && text != item(editedLine_)->text()) {
        delete takeItem(editedLine_);
        insertItem(editedLine_, text);
        setCurrentRow(editedLine_, QItemSelectionModel::ClearAndSelect);
    }
    editedLine_ = -1;
    if (box->hasFocus())
        setFocus();
    box->hide();
    // The request may come from the box's own event handler.
    box->deleteLater();
    Q_EMIT editEnded();
}

void CEditableListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The menu opened from here runs its own loop, which may end the page.
        const QPointer<CEditableListBox> self(this);
        Q_EMIT rightButtonReleased(event->position().toPoint(), event->globalPosition().toPoint());
        if (self == nullptr)
            return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void CEditableListBox::scrollContentsBy(int dx, int dy) {
    EndEdit(true);
    QListWidget::scrollContentsBy(dx, dy);
}

void CEditableListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    EndEdit(true);
}

}  // namespace pelorix
