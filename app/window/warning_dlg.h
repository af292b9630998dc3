#pragma once
// The left-click warning: a skinned modal dialog shaped by its mask picture,
// shown where the function menu would open, with OK and Cancel picture
// buttons and a message, the texts from the current language's layout.
// Tab, Shift+Tab and the arrows move the highlight between the buttons (the
// hover's look); Return, Enter and Space then click the highlighted one.

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QSize>

#include "app/window/picture_cache.h"
#include "skin/skin_layout.h"
#include "ui/function_menu.h"

namespace pelorix {

class WarningDlg : public QDialog {
    Q_OBJECT
  public:
    // layout and pictures must outlive the dialog; font is the current
    // language's label font.
    WarningDlg(QWidget* owner, const SkinLayout& layout, PictureCache& pictures, const QFont& font);

    // Shows the dialog modally with its top-left corner at anchor (screen
    // pixels): kWarningOk (1) or kWarningCancel (2, also Escape and closing).
    int Run(QPoint anchor);

    int hover() const { return hover_; }
    const SkinLayout& layout() const { return layout_; }

  public Q_SLOTS:
    // Enter must not close the dialog: only its OK button does.
    void accept() override;
    void reject() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void TakeHover(QPoint point);
    void ReleaseAt(QPoint point);
    // The other button's middle, or OK's when none is highlighted.
    QPoint NextButtonMiddle() const;
    void HighlightNext();

    const SkinLayout& layout_;
    PictureCache& pictures_;
    QFont font_;
    QSize size_;
    int hover_ = kNoRegion;
    int paintedHover_ = kNoRegion;
    QImage frame_;
};

}  // namespace pelorix
