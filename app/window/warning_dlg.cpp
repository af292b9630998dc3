/*
 * Runs a frameless modal dialog whose outline comes from a mask picture and whose look is painted
 * from the layout's warning regions. Run fixes size, mask and position before exec, and painting
 * does nothing until that size exists. Pointer moves and focus keys both end in TakeHover, which
 * holds the highlighted region and asks for a repaint when it changes. Mouse releases and the
 * confirming keys both end in ReleaseAt, which closes the dialog with the region's id as the
 * result.
 */
#include "app/window/warning_dlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/window/menu_accessible.h"
#include "app/window/skin_painter.h"
#include "app/window/window_shower.h"

namespace pelorix {

WarningDlg::WarningDlg(QWidget* owner, const SkinLayout& layout, PictureCache& pictures,
                       const QFont& font)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      layout_(layout),
      pictures_(pictures),
      font_(font) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole dialog
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setModal(true);
    InstallMenuAccessibility();
}

int WarningDlg::Run(QPoint anchor) {
    const QImage& mask = pictures_.Get(QString::fromUtf8(kWarningMaskPicture));
    if (mask.isNull()) {
        // Without its mask the dialog still needs room for its three regions.
        QRect bounds;
        for (const SkinRegion& r : layout_.warningRegions)
            bounds |= QRect(r.x, r.y, r.width, r.height);
        // QRect::right() is x + width - 1, so the + 1 gives the extent from the dialog's origin: a
        // region at x 10 that is 50 wide ends at 59 and needs 60 pixels.
        size_ = QSize(bounds.right() + 1, bounds.bottom() + 1);
        // An earlier Run may have set a mask, which would still clip this one.
        clearMask();
    } else {
        size_ = mask.size();
        setMask(MaskRegionOf(mask));
    }
    setGeometry(FitOnScreen(QRect(anchor, size_), anchor));  // wholly on the screen
    hover_ = kNoRegion;
    paintedHover_ = kNoRegion;
    return exec();
}

void WarningDlg::accept() {}

// QDialog brings Escape and a window close here. Its own reject would return 0, which is neither
// button's id.
void WarningDlg::reject() {
    done(kWarningCancel);
}

void WarningDlg::paintEvent(QPaintEvent*) {
    if (size_.isEmpty())
        return;
    ResetFrame(frame_, size_, devicePixelRatioF());
    ExecuteFrame(frame_, ComposeWarningFrame(layout_, size_.width(), size_.height(), hover_),
                 pictures_, font_);
    QPainter(this).drawImage(0, 0, frame_);
}

void WarningDlg::TakeHover(QPoint point) {
    hover_ = WarningHoverAt(layout_, SkinPoint{point.x(), point.y()});
    // Moves inside one region leave the picture as it is, so only a change of region costs a
    // repaint.
    if (hover_ != paintedHover_) {
        paintedHover_ = hover_;
        update();
    }
}

void WarningDlg::mouseMoveEvent(QMouseEvent* event) {
    TakeHover(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void WarningDlg::mouseReleaseEvent(QMouseEvent* event) {
    QDialog::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        ReleaseAt(event->position().toPoint());
}

void WarningDlg::ReleaseAt(QPoint point) {
    // A click may come without a move before it.
    TakeHover(point);
    if (hover_ == kWarningOk || hover_ == kWarningCancel)
        done(hover_);
}

QPoint WarningDlg::NextButtonMiddle() const {
    // Region ids are one above their index. With OK (1) highlighted this takes index 1, Cancel;
    // with Cancel, the message or nothing highlighted it takes index 0, OK.
    const SkinRegion& r = layout_.warningRegions[hover_ == kWarningOk ? 1 : 0];
    return {r.x + r.width / 2, r.y + r.height / 2};
}

void WarningDlg::HighlightNext() {
    TakeHover(NextButtonMiddle());
    // The accessible items count from 0, the region ids from 1.
    AnnounceItemFocus(this, hover_ - 1);
}

bool WarningDlg::focusNextPrevChild(bool) {
    // Two buttons: forward and back both reach the other one.
    HighlightNext();
    // True tells Qt that the key was used, so the focus stays in the dialog.
    return true;
}

void WarningDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            HighlightNext();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The highlighted button, clicked where the pointer would; with none, nothing.
            if (hover_ == kWarningOk || hover_ == kWarningCancel) {
                const SkinRegion& r = layout_.warningRegions[static_cast<std::size_t>(hover_ - 1)];
                ReleaseAt({r.x + r.width / 2, r.y + r.height / 2});
            }
            return;
        default:
            QDialog::keyPressEvent(event);  // Escape cancels
    }
}

}  // namespace pelorix
