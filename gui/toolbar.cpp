/*
 * Draws the toolbar and turns mouse actions on it into menu commands. Layout fills rects_ with
 * each button's place, and paintEvent cuts every visible button out of the toolbar skin in the row
 * that matches its state. The visible, enabled and pressed flags are read from g_.Menu.buttons, so
 * Sync must follow any change to them in the core. The mouse handlers keep the highlighted button
 * in hot_ and an armed press in down_, and emit Clicked with the button's menu item when the
 * release lands on the same enabled button. Skins are loaded again when painting happens at a
 * pixel ratio other than the one they were loaded at.
 */
#include "gui/toolbar.h"

#include <QHelpEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/game.h"
#include "gui/hidpi.h"
#include "play/menu.h"

namespace {

constexpr int BUTTON = 29;
constexpr int SMALL_BUTTON = 25;

} // namespace

TToolbar::TToolbar(TGame& g, QWidget* parent) : QWidget(parent), g_(g)
{
    setMouseTracking(true);
    setFixedHeight(TOOLBAR_HEIGHT);
    // paintEvent covers every pixel, either with the window skin's tiles or with a flat fill, so
    // Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TToolbar::LoadSkins(const QString& resourceDir)
{
    // Kept so that paintEvent can load the same files again at another ratio.
    resourceDir_ = resourceDir;
    return LoadSkinsAt(PictureRatio(this));
}

bool TToolbar::LoadSkinsAt(qreal ratio)
{
    // Set even when loading fails, so paintEvent does not retry at the same ratio on every paint.
    skinRatio_ = ratio;
    skin_ = LoadPicture(resourceDir_ + "toolbar.png", ratio).convertToFormat(QImage::Format_RGB32);
    windowSkin_ = LoadPicture(resourceDir_ + "4.png", ratio).convertToFormat(QImage::Format_ARGB32);
    update();
    return !skin_.isNull() && !windowSkin_.isNull();
}

void TToolbar::Layout(int w, bool fullScreen)
{
    fullScreen_ = fullScreen;
    int a, b;
    // a is the gap before an ordinary button and b the smaller gap before a small one that joins
    // the previous group. At w = 1024 in a window, a = 24 and b = 8: BI_App spans 4..32, BI_Open
    // starts at 32 + 1 + 24 = 57, and BI_Save starts at 85 + 1 + 8 = 94.
    if (w <= 640) {
        a = 10;
        b = 1;
    } else if (w <= 800) {
        a = fullScreen ? 8 : 12;
        b = 2;
    } else if (w <= 1024) {
        a = fullScreen ? 20 : 24;
        b = 8;
    } else {
        a = 26;
        b = 10;
    }
    // Every rectangle is reset to a 29-pixel square at y 2, including Close and Min, which are
    // narrowed below.
    for (QRect& r : rects_)
        r = QRect(0, 2, BUTTON, BUTTON);
    rects_[BI_App].moveLeft(4);
    const struct {
        int button;
        bool small;
    } order[] = {
        {BI_Open, false},   {BI_Save, true},        {BI_Download, false}, {BI_BkgAll, false},
        {BI_BkgCur, true},  {BI_Thumb, false},      {BI_Info, false},     {BI_Win1, false},
        {BI_Win2, true},    {BI_Pocket1, false},    {BI_Pocket2, true},   {BI_Pocket3, true},
        {BI_Pocket4, true}, {BI_SelectAll, false},  {BI_Arrange, true},   {BI_Glass, false},
        {BI_Weight, false}, {BI_FullScreen, false}, {BI_Options, false},  {BI_Help, false}};
    // Each button starts one column after the previous button's right edge, plus its gap.
    int right = rects_[BI_App].right();
    for (const auto& o : order) {
        rects_[o.button].moveLeft(right + 1 + (o.small ? b : a));
        right = rects_[o.button].right();
    }
    rects_[BI_Close].setWidth(SMALL_BUTTON);
    rects_[BI_Min].setWidth(SMALL_BUTTON);
    // Close ends 6 pixels short of the right edge. Min ends b free columns to Close's left.
    rects_[BI_Close].moveLeft(w - 30);
    rects_[BI_Min].moveLeft(rects_[BI_Close].left() - b - SMALL_BUTTON);
    // The layout writes the core's visibility flags: Close and Min exist only in full screen.
    g_.Menu.buttons[BI_Close].visible = fullScreen;
    g_.Menu.buttons[BI_Min].visible = fullScreen;
    update();
}

void TToolbar::Sync()
{
    // A button the core has just disabled loses the highlight, so a release over it can no longer
    // click it.
    if (hot_ >= 0 && !g_.Menu.buttons[hot_].enabled)
        hot_ = -1;
    update();
}

QString ShortcutLabel(int key, int shift)
{
    // The core's portable text, such as "Ctrl+S", is turned into the desktop's own form. A key of
    // none gives an empty string, and Hint then adds no brackets.
    const QString portable = QString::fromStdString(ShortcutText(key, shift));
    return QKeySequence(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

QString TToolbar::Hint(int index) const
{
    const TToolButton& b = g_.Menu.buttons[index];
    const TMenuItem& m = g_.Menu.items[b.menuItem];
    QString hint = QString::fromStdString(MenuTextPlain(m.caption));
    const QString key = ShortcutLabel(m.shortcutKey, m.shortcutShift);
    if (!key.isEmpty())
        hint += QStringLiteral(" (") + key + QStringLiteral(")");
    return hint;
}

void TToolbar::Unhot()
{
    // A button the core marks as pressed keeps hot_, because it is drawn highlighted anyway.
    if (hot_ >= 0 && !g_.Menu.buttons[hot_].pressed) {
        hot_ = -1;
        update();
    }
}

int TToolbar::ButtonAt(const QPoint& p) const
{
    // Hidden buttons are skipped, since Close and Min keep their rectangles even when they are not
    // shown.
    for (int i = 0; i < TOOLBAR_BUTTONS; ++i)
        if (g_.Menu.buttons[i].visible && rects_[i].contains(p))
            return i;
    // In full screen the strip right of the close button is the close button.
    if (fullScreen_ && p.x() > rects_[BI_Close].left() && p.y() <= rects_[BI_Close].bottom())
        return BI_Close;
    return -1;
}

void TToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The skins of the screen the toolbar is on now (or of the picture it
    // is drawn into).
    const qreal ratio = PaintRatio(p);
    // An empty resourceDir_ means LoadSkins was never called, so there is nothing to load again.
    if (ratio != skinRatio_ && !resourceDir_.isEmpty())
        LoadSkinsAt(ratio);
    if (!windowSkin_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        ScaledByFraction(ratio, windowSkin_.devicePixelRatio()));
        auto part = [&](int x, int left, int w) {
            p.drawImage(QPointF(x, 0), windowSkin_,
                        SheetRect(windowSkin_, QRectF(left, 115, w, TOOLBAR_HEIGHT)));
        };
        // The 50-column middle tile, taken from column 318, repeats across the width. The
        // 10-column caps from columns 308 and 368 are drawn afterwards so they cover both ends.
        for (int x = 0; x < width(); x += 50)
            part(x, 318, 50);
        part(0, 308, 10);
        part(width() - 10, 368, 10);
    } else {
        p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform,
                    ScaledByFraction(ratio, skin_.devicePixelRatio()));
    for (int i = 0; i < TOOLBAR_BUTTONS; ++i) {
        const TToolButton& b = g_.Menu.buttons[i];
        if (!b.visible)
            continue;
        const bool hot = b.enabled && (i == hot_ || b.pressed);
        // Skin rows start at 1 for normal, 31 for highlighted and 61 for disabled. Disabled wins
        // over hot and over pressed.
        const int row = !b.enabled ? 61 : hot ? 31 : 1;
        QRect r = rects_[i];
        // The armed button is drawn one pixel down and right, so it looks pushed in.
        if (i == hot_ && down_)
            r.translate(1, 1);
        // Each button's pictures sit 30 columns apart: skinIndex 3 starts at column 91. The width
        // comes from the rectangle, so Close and Min take 25 columns.
        const QRectF src(30 * b.skinIndex + 1, row, r.width(), BUTTON);
        if (!skin_.isNull())
            p.drawImage(QPointF(r.topLeft()), skin_, SheetRect(skin_, src));
    }
}

void TToolbar::mouseMoveEvent(QMouseEvent* event)
{
    // While the left button is held the highlight stays put, so the release is compared with the
    // button where the press began.
    if (event->buttons() & Qt::LeftButton)
        return;
    const int i = ButtonAt(event->position().toPoint());
    const int hot = i >= 0 && g_.Menu.buttons[i].enabled ? i : -1;
    if (hot != hot_) {
        hot_ = hot;
        update();
    }
}

void TToolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int i = ButtonAt(event->position().toPoint());
    // Only the highlighted, and therefore enabled, button can be armed.
    if (i >= 0 && i == hot_) {
        down_ = true;
        update();
    }
}

void TToolbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasDown = down_;
    down_ = false;
    const int i = ButtonAt(event->position().toPoint());
    update();
    if (wasDown && i >= 0 && i == hot_ && g_.Menu.buttons[i].enabled)
        Q_EMIT Clicked(g_.Menu.buttons[i].menuItem);
}

void TToolbar::leaveEvent(QEvent*)
{
    Unhot();
}

bool TToolbar::event(QEvent* event)
{
    // Each button's hint is shown with its own rectangle, so the tooltip goes away once the mouse
    // leaves that button. Returning true keeps Qt from showing the widget's tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = ButtonAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), Hint(i), this, rects_[i]);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
