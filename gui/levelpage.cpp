/*
 * Builds and runs the page where the player picks a jigsaw's piece size, piece shape, border, mix,
 * rotation and fit, drawn from pictures in a resource folder. TLevelPage loads the pictures and
 * their @2x twins, lays out fixed-position panels, and turns each picture into a keyed two-half
 * strip (normal above, greyed below). The strips are rebuilt whenever a TLevelButton reports a new
 * paint ratio. Picks update the page's own state (shape_, border_, mix_, rotation_, fit_) and,
 * only when SelKind is SEL_JIGSAW, are written to both the dialog's and the default JIG_P. Then
 * Recount reapplies the level table and emits OkAllowed. ShowParams shows a record without writing
 * it back.
 */
#include "gui/levelpage.h"

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/game.h"
#include "gui/hidpi.h"
#include "platform/bmpfile.h"
#include "platform/canvas.h"
#include "platform/png.h"
#include "ui/lang.h"

namespace {

// Layout of the page's centre panel, 726 x 550: the thumbnail and piece
// size on the left, the shapes in the middle, border, mix, rotation and fit
// on the right.
constexpr int CENTER_W = 726;
constexpr int CENTER_H = 550;
constexpr int TITLE_H = 18;
constexpr int TOGGLE_PANEL_H = 135;
constexpr int CHOICE_PANEL_H = 124;
constexpr int CHOICE_GROUP_W = 140;
constexpr int CHOICE_GROUP_H = 82;
constexpr int SHAPE_GROUP_W = 197;
constexpr int SHAPE_GROUP_H = 308;

// Colours of the dotted selection frames: shape, mix and toggles share one colour, and the border
// frame has its own.
const QColor SHAPE_FRAME(0, 128, 255);
const QColor BORDER_FRAME(255, 128, 0);
const QColor MIX_FRAME(0, 128, 255);
const QColor TOGGLE_FRAME(0, 128, 255);

QFrame* MakePanel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    f->setGeometry(x, y, w, h);
    return f;
}

QLabel* MakeTitle(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText); // titles show jigsaw names
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    // A desktop font larger than the design's still gets its whole line.
    l->setGeometry(x, y, w, std::max(TITLE_H, l->fontMetrics().height()));
    return l;
}

bool ReadPicture(const std::string& path, TMyBmp& out)
{
    std::vector<uint8_t> data;
    // Files over 16 MiB (16 << 20 bytes) are not read, and the picture is left unloaded.
    if (!ReadWholeFile(path, size_t{16} << 20, data, nullptr))
        return false;
    return BmpLoadPng(out, data.data(), data.size(), nullptr);
}

// The twin of a picture drawn at twice its size ("name@2x.png"); left
// empty when there is none of exactly that size.
void LoadTwin(const std::string& path, const TMyBmp& once, TMyBmp& out)
{
    // The twin is kept only at exactly double size. A 96 x 64 picture needs a 192 x 128 twin; any
    // other size leaves out empty, and the strips fall back to the single-size picture.
    TMyBmp twice;
    if (once.width > 0 &&
        ReadPicture(TwinPath(QString::fromStdString(path)).toStdString(), twice) &&
        twice.width == 2 * once.width && twice.height == 2 * once.height)
        out = std::move(twice);
}

// The two 50 x 50 pictures of a border or mix source (at x 0 and 51) side
// by side without the gap; all sizes times scale for a twin.
bool PackChoicePictures(TMyBmp& out, const TMyBmp& source, int scale = 1)
{
    const int size = CHOICE_BUTTON_SIZE * scale;
    const int step = CHOICE_PICTURE_STEP * scale;
    // At scale 1 the source must be at least 101 x 50 (51 + 50 wide), and the result is 100 x 50.
    // At scale 2 these become 202 x 100 and 200 x 100.
    if (source.width < step + size || source.height < size)
        return false;
    if (!BmpCreate24(out, 2 * size, size))
        return false;
    TMyRect all;
    RectSetLTWH(all, 0, 0, out.width, out.height);
    // The whole result starts in the key colour, so whatever the blend leaves uncovered turns
    // transparent once the strip is keyed.
    BmpFillRect(out, 0, 0, out.width, out.height, CHOICE_KEY);
    for (int i = 0; i < 2; ++i)
        BmpBlendBlt(out, size * i, 0, size, size, source, step * i, 0, size, size, all);
    return true;
}

// The shape buttons drawn at twice their size, from the masks (larger than
// any button) and the middle of the texture's twin, so each button shows
// the same part of the landscape as at its own size.
bool MakeShapeButtonsTwice(TMyBmp& out, const TMyBmp& masks, const TMyBmp& textureTwice)
{
    TMyBmp middle;
    // The twin texture must be at least twice the preview size; its block starting at half the
    // preview size is exactly its centre when the twin is exactly double.
    if (textureTwice.width < 2 * PREVIEW_W || textureTwice.height < 2 * PREVIEW_H ||
        !BmpCreate24(middle, PREVIEW_W, PREVIEW_H))
        return false;
    BmpCopyBlt(middle, 0, 0, PREVIEW_W, PREVIEW_H, textureTwice, PREVIEW_W / 2, PREVIEW_H / 2);
    const int32_t w = 2 * SHAPE_BUTTON_W, h = 2 * SHAPE_BUTTON_H;
    TMyBmp one;
    if (!BmpCreate24(out, w * SHAPE_COUNT, h) || !BmpCreate24(one, w, h))
        return false;
    for (int32_t i = 0; i < SHAPE_COUNT; ++i) {
        // Each shape is drawn at twice the button tile into one button-sized bitmap, then copied
        // into column i of the row.
        DrawPiecePreview(one, 2 * SHAPE_BUTTON_TILE, i, masks, middle, SHAPE_KEY);
        BmpCopyBlt(out, w * i, 0, w, h, one, 0, 0);
    }
    return true;
}

// A button strip of a picture drawn at scale 1 or 2, for drawing at ratio.
QPixmap StripPixmap(const TMyBmp& picture, int32_t face, int32_t key, int scale, qreal ratio)
{
    TMyBmp strip;
    if (!MakeButtonStrip(strip, picture, face, key))
        return {};
    // A single-size picture goes straight to a keyed pixmap; only a twin goes through
    // PictureAtRatio with the screen ratio.
    if (scale == 1)
        return KeyedPixmap(strip, key);
    return QPixmap::fromImage(PictureAtRatio(QImage(), KeyedImage(strip, key), ratio));
}

} // namespace

int32_t ColourOf(const QColor& c)
{
    // Converts between QColor and the packed colour that ColorRGB and ColorSplit use; the alpha
    // channel is dropped.
    return ColorRGB(c.red(), c.green(), c.blue());
}

QColor QColourOf(int32_t colour)
{
    int32_t r = 0, g = 0, b = 0;
    ColorSplit(colour, r, g, b);
    return QColor(r, g, b);
}

QPixmap KeyedPixmap(const TMyBmp& strip, int32_t key)
{
    return QPixmap::fromImage(KeyedImage(strip, key));
}

QImage KeyedImage(const TMyBmp& strip, int32_t key)
{
    QImage img = QImageFromBmp(strip);
    if (img.isNull())
        return {};
    // Converting to ARGB32 first makes each pixel one QRgb that can be cleared to full
    // transparency.
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = QColourOf(key).rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Only red, green and blue are compared. Every pixel equal to the key colour becomes
            // fully transparent, including any inside the picture itself.
            if ((row[x] & 0xFFFFFF) == k)
                row[x] = 0;
        }
    }
    return img;
}

// ---------------------------------------------------------------- TLevelButton

TLevelButton::TLevelButton(int tag, QWidget* parent) : QWidget(parent), tag_(tag)
{
    // A translucent background lets keyed-out parts of the strip show the panel behind them.
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void TLevelButton::SetPicture(const QPixmap* strip, int left, int width, int height)
{
    // The button keeps only a pointer to the strip, which the page owns and replaces in
    // MakeStrips. left is in button pixels, and paintEvent scales it by the strip's ratio.
    strip_ = strip;
    left_ = left;
    resize(width, height);
    update();
}

void TLevelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal ratio = PaintRatio(p);
    // The page is told the ratio before drawing, so it can rebuild the strips for a screen that
    // changed ratio.
    if (RatioNeeded)
        RatioNeeded(ratio);
    if (!strip_ || strip_->isNull())
        return;
    // The strip's pixels per pixel of the button: a twin's strip has more.
    const qreal r = strip_->devicePixelRatio();
    // The strip holds two states stacked: the top half is drawn when enabled and the bottom half
    // when disabled. A strip 200 pixels tall at ratio 2 has 100-pixel halves, each drawn 50 button
    // pixels high.
    const qreal half = strip_->height() / 2.0;
    // Smoothing is switched on only when ScaledByFraction reports a fractional scale between the
    // paint ratio and the strip's ratio.
    p.setRenderHint(QPainter::SmoothPixmapTransform, ScaledByFraction(ratio, r));
    p.drawPixmap(QRectF(0, 0, width(), half / r), *strip_,
                 QRectF(left_ * r, isEnabled() ? 0 : half, width() * r, half));
}

void TLevelButton::mousePressEvent(QMouseEvent* event)
{
    // A press on a disabled button is still accepted, so it does not pass to the parent, but it
    // emits nothing.
    if (isEnabled())
        Q_EMIT Pressed(tag_);
    event->accept();
}

void TLevelButton::changeEvent(QEvent* event)
{
    // Enabling or disabling repaints, so the other half of the strip is shown.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- TSelFrame

TSelFrame::TSelFrame(QColor colour, bool rounded, QWidget* parent)
    : QWidget(parent), colour_(colour), rounded_(rounded)
{
    // Clicks pass through the frame to the buttons beneath, and the frame stays hidden until
    // Surround first places it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void TSelFrame::Surround(const QWidget* w)
{
    if (!w)
        return;
    // The frame is 4 pixels larger than the widget on each side. lower puts it behind its
    // siblings, so the picture is drawn over it.
    setGeometry(w->geometry().adjusted(-4, -4, 4, 4));
    show();
    lower();
}

void TSelFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor c = colour_;
    if (!isEnabled())
        c = palette().color(QPalette::Disabled, QPalette::WindowText);
    p.setPen(QPen(c, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel pen on whole pixels inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (rounded_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(r, 8, 8);
    } else {
        p.drawRect(r);
    }
}

// ---------------------------------------------------------------- TLevelPage

TLevelPage::TLevelPage(TGame& game, const std::string& resourceDir, int32_t face, QWidget* parent)
    : QWidget(parent), g(game), face_(face)
{
    setObjectName("TS_Level");
    // The preview bitmap is made once; DrawPreview redraws into it each time.
    BmpCreate24(Preview, PREVIEW_W, PREVIEW_H);
    // The pictures must load before BuildControls, which sizes the rotation and fit pictures from
    // them. The controls must exist before MakeStrips, which hands the strips to them.
    LoadPictures(resourceDir);
    BuildControls();
    MakeStrips(PictureRatio(this));
    for (TLevelButton* b : findChildren<TLevelButton*>())
        b->RatioNeeded = [this](qreal ratio) { EnsureRatio(ratio); };
    // Translate comes last because it fills labels and tooltips of the buttons built above.
    Translate();
}

JIG_P& TLevelPage::Dlg()
{
    return g.DlgJigP;
}

JIG_P& TLevelPage::Def()
{
    return g.DefJigP;
}

void TLevelPage::LoadPictures(const std::string& dir)
{
    ReadPicture(dir + "level-shapes.png", ShapeMasks);
    ReadPicture(dir + "level-shape-texture.png", ShapeBkg);
    // Twins exist for the texture, borders, mix, rotation and fit, but not for the masks;
    // MakeShapeButtonsTwice draws the masks at double tile size instead.
    LoadTwin(dir + "level-shape-texture.png", ShapeBkg, Twice.ShapeBkg);
    auto choices = [&](const char* name, TMyBmp& once, TMyBmp& twice) {
        TMyBmp source, sourceTwice;
        // When a choice picture cannot be read, both its single and twin bitmaps stay empty.
        if (!ReadPicture(dir + name, source))
            return;
        PackChoicePictures(once, source);
        LoadTwin(dir + name, source, sourceTwice);
        PackChoicePictures(twice, sourceTwice, 2);
    };
    choices("level-borders.png", BordersBmp, Twice.Borders);
    choices("level-mix.png", MixBmp, Twice.Mix);
    ReadPicture(dir + "level-rotation.png", RotationBmp);
    LoadTwin(dir + "level-rotation.png", RotationBmp, Twice.Rotation);
    ReadPicture(dir + "level-fit.png", FitBmp);
    LoadTwin(dir + "level-fit.png", FitBmp, Twice.Fit);
    ReadPicture(dir + "level-save-icon.png", SaveIconBmp);
}

void TLevelPage::BuildControls()
{
    P_LevelCenter = new QWidget(this);
    P_LevelCenter->setObjectName("P_LevelCenter");
    P_LevelCenter->setGeometry(0, 0, CENTER_W, CENTER_H);

    // Thumbnail.
    P_Thumb = MakePanel(P_LevelCenter, "P_Thumb", 8, 8, 256, 216);
    L_Thumb = MakeTitle(P_Thumb, "L_Thumb", 8, 5, 240);
    I_Thumb = new QLabel(P_Thumb);
    I_Thumb->setObjectName("I_Thumb");
    I_Thumb->setGeometry(8, 28, THUMB_BOX_W, THUMB_BOX_H);
    L_Comment = new QLabel(P_Thumb);
    L_Comment->setObjectName("L_Comment");
    L_Comment->setTextFormat(Qt::PlainText);
    L_Comment->setGeometry(8, 28, THUMB_BOX_W, THUMB_BOX_H);
    L_Comment->setAlignment(Qt::AlignCenter);
    L_Comment->setWordWrap(true);
    {
        QFont f = L_Comment->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        L_Comment->setFont(f);
        QPalette pal = L_Comment->palette();
        pal.setColor(QPalette::WindowText, QColor(170, 30, 30));
        L_Comment->setPalette(pal);
    }
    L_Comment->setText("Invalid Jigsaw");
    L_Comment->hide();

    // Piece size: the count, one piece at its real size, the scroll bar.
    P_PieceSize = MakePanel(P_LevelCenter, "P_PieceSize", 8, 232, 256, 310);
    L_PieceSize = MakeTitle(P_PieceSize, "L_PieceSize", 8, 5, 240);
    P_PieceSizeImage = new QWidget(P_PieceSize);
    P_PieceSizeImage->setObjectName("P_PieceSizeImage");
    P_PieceSizeImage->setGeometry(8, 26, 240, 250);
    I_PieceSize = new QLabel(P_PieceSizeImage);
    I_PieceSize->setObjectName("I_PieceSize");
    I_PieceSize->setScaledContents(true);
    SB_PieceSize = new QScrollBar(Qt::Horizontal, P_PieceSize);
    SB_PieceSize->setObjectName("SB_PieceSize");
    SB_PieceSize->setGeometry(8, 282, 240, 20);
    // One scroll position per level, 0 to LEVEL_COUNT - 1, moved one level per page step.
    SB_PieceSize->setRange(0, LEVEL_COUNT - 1);
    SB_PieceSize->setPageStep(1);
    // The start value is set before the connection below, so it calls no PieceSizeChanged.
    SB_PieceSize->setValue(5);
    connect(SB_PieceSize, &QScrollBar::valueChanged, this,
            [this](int position) { PieceSizeChanged(position); });

    // Shapes: two columns, styles 0-3 and 4-6.
    P_Shapes = MakePanel(P_LevelCenter, "P_Shapes", 272, 8, 217, 534);
    L_Shapes = MakeTitle(P_Shapes, "L_Shapes", 8, 5, 201);
    P_ShapesGroup = new QWidget(P_Shapes);
    P_ShapesGroup->setObjectName("P_ShapesGroup");
    // The shape group is centred below the title: x = (217 - 197) / 2 = 10, y = 28 + (534 - 28 -
    // 308) / 2 = 127.
    P_ShapesGroup->setGeometry((217 - SHAPE_GROUP_W) / 2, 28 + (534 - 28 - SHAPE_GROUP_H) / 2,
                               SHAPE_GROUP_W, SHAPE_GROUP_H);
    B_SelShape = new TSelFrame(SHAPE_FRAME, false, P_ShapesGroup);
    B_SelShape->setObjectName("B_SelShape");
    for (int i = 0; i < SHAPE_COUNT; ++i) {
        auto* b = new TLevelButton(i, P_ShapesGroup);
        b->setObjectName(QString("B_Shape%1").arg(i));
        // Styles 0-3 fill the first column and 4 onward the second; style 5 sits at x 108, y 87.
        b->setGeometry(28 + 80 * (i / 4), 16 + 71 * (i % 4), SHAPE_BUTTON_W, SHAPE_BUTTON_H);
        connect(b, &TLevelButton::Pressed, this, [this](int tag) { PressShape(tag); });
        // A button's tag is its style and its index in ShapeButtons, and the strip offset and
        // tooltip are looked up by it.
        ShapeButtons.push_back(b);
    }

    // Border and mix: two pictures each.
    auto choiceGroup = [&](const char* panel, const char* label, const char* group,
                           const char* frame, QColor frameColour, int top, QFrame*& p, QLabel*& l,
                           QWidget*& gr, TSelFrame*& sel, std::vector<TLevelButton*>& buttons,
                           const char* buttonName) {
        p = MakePanel(P_LevelCenter, panel, 497, top, 221, CHOICE_PANEL_H);
        l = MakeTitle(p, label, 8, 5, 205);
        gr = new QWidget(p);
        gr->setObjectName(group);
        // The group is centred at x (221 - 140) / 2 = 40, with the two buttons at x 14 and 76
        // inside it.
        gr->setGeometry((221 - CHOICE_GROUP_W) / 2, 28, CHOICE_GROUP_W, CHOICE_GROUP_H);
        sel = new TSelFrame(frameColour, false, gr);
        sel->setObjectName(frame);
        for (int i = 0; i < 2; ++i) {
            auto* b = new TLevelButton(i, gr);
            b->setObjectName(QString("%1%2").arg(buttonName).arg(i));
            b->setGeometry(i == 0 ? 14 : 76, 16, CHOICE_BUTTON_SIZE, CHOICE_BUTTON_SIZE);
            buttons.push_back(b);
        }
    };
    choiceGroup("P_Borders", "L_Borders", "P_BordersGroup", "B_SelBorder", BORDER_FRAME, 8,
                P_Borders, L_Borders, P_BordersGroup, B_SelBorder, BorderButtons, "B_Border");
    choiceGroup("P_Mix", "L_Mix", "P_MixGroup", "B_SelMix", MIX_FRAME, 140, P_Mix, L_Mix,
                P_MixGroup, B_SelMix, MixButtons, "B_Mix");
    for (TLevelButton* b : BorderButtons)
        connect(b, &TLevelButton::Pressed, this, [this](int tag) { PressBorder(tag); });
    for (TLevelButton* b : MixButtons)
        connect(b, &TLevelButton::Pressed, this, [this](int tag) { PressMix(tag); });

    // Rotation and fit: a picture that toggles, its text and a rounded frame.
    auto toggle = [&](const char* panel, const char* label, const char* picture, const char* frame,
                      int top, QFrame*& p, QLabel*& l, TLevelButton*& pic, TSelFrame*& sel,
                      const TMyBmp& source) {
        p = MakePanel(P_LevelCenter, panel, 497, top, 221, TOGGLE_PANEL_H);
        l = MakeTitle(p, label, 8, 5, 205);
        // A missing picture gives a 96 x 64 placeholder size, centred at x 62, y 49 in its panel.
        const int w = source.width > 0 ? source.width : 96;
        const int h = source.height > 0 ? source.height : 64;
        // Drawn from its strip like the level buttons, so the greyed look is
        // the strip's and not the style's.
        pic = new TLevelButton(0, p);
        pic->setObjectName(picture);
        pic->setGeometry((221 - w) / 2, 28 + (TOGGLE_PANEL_H - 28 - h) / 2, w, h);
        sel = new TSelFrame(TOGGLE_FRAME, true, p);
        sel->setObjectName(frame);
        // Every part of the panel (panel, title, picture and frame) is filtered, so a press on any
        // of them toggles in eventFilter.
        p->setCursor(Qt::PointingHandCursor);
        for (QWidget* part : {static_cast<QWidget*>(p), static_cast<QWidget*>(l),
                              static_cast<QWidget*>(pic), static_cast<QWidget*>(sel)})
            part->installEventFilter(this);
    };
    toggle("P_Rotation", "L_Rotation", "I_Rotation", "B_SelRotation", 272, P_Rotation, L_Rotation,
           I_Rotation, B_SelRotation, RotationBmp);
    // The fit panel sits 8 pixels below the rotation panel: 272 + 135 + 8 = 415.
    toggle("P_FitToScreen", "L_FitToScreen", "I_FitToScreen", "B_SelFitToScreen",
           272 + TOGGLE_PANEL_H + 8, P_FitToScreen, L_FitToScreen, I_FitToScreen, B_SelFitToScreen,
           FitBmp);
}

void TLevelPage::EnsureRatio(qreal ratio)
{
    // The strips are rebuilt only when the ratio actually differs from the one they were made for.
    if (ratio != stripsRatio_)
        MakeStrips(ratio);
}

void TLevelPage::MakeStrips(qreal ratio)
{
    stripsRatio_ = ratio;
    // Each strip from the twin of its picture where the screen has more
    // device pixels than pixels and the twin is there.
    auto strip = [&](const TMyBmp& once, const TMyBmp& twice, int32_t key) {
        // Example: at ratio 1.5 with the borders twin loaded, the twin is used at scale 2; at
        // ratio 1, or without a twin, the single picture is used.
        const bool useTwice = ratio > 1 && twice.width > 0;
        return StripPixmap(useTwice ? twice : once, face_, key, useTwice ? 2 : 1, ratio);
    };
    TMyBmp shapes, shapesTwice;
    // shapesTwice stays empty without the texture twin, so the strip lambda falls back to the
    // single-size shapes.
    if (ratio > 1 && Twice.ShapeBkg.width > 0)
        MakeShapeButtonsTwice(shapesTwice, ShapeMasks, Twice.ShapeBkg);
    // When the shape buttons cannot be made, ShapeStrip keeps its previous pixmap.
    if (MakeShapeButtons(shapes, ShapeMasks, ShapeBkg))
        ShapeStrip = strip(shapes, shapesTwice, SHAPE_KEY);
    BorderStrip = strip(BordersBmp, Twice.Borders, CHOICE_KEY);
    MixStrip = strip(MixBmp, Twice.Mix, CHOICE_KEY);
    RotationStrip = strip(RotationBmp, Twice.Rotation, CHOICE_KEY);
    FitStrip = strip(FitBmp, Twice.Fit, CHOICE_KEY);
    for (TLevelButton* b : ShapeButtons)
        b->SetPicture(&ShapeStrip, SHAPE_BUTTON_W * b->Tag(), SHAPE_BUTTON_W, SHAPE_BUTTON_H);
    for (TLevelButton* b : BorderButtons)
        b->SetPicture(&BorderStrip, CHOICE_BUTTON_SIZE * b->Tag(), CHOICE_BUTTON_SIZE,
                      CHOICE_BUTTON_SIZE);
    for (TLevelButton* b : MixButtons)
        b->SetPicture(&MixStrip, CHOICE_BUTTON_SIZE * b->Tag(), CHOICE_BUTTON_SIZE,
                      CHOICE_BUTTON_SIZE);
    // The toggle pictures take their size from the loaded picture, which can differ from the size
    // set in BuildControls when the picture is missing.
    I_Rotation->SetPicture(&RotationStrip, 0, RotationBmp.width, RotationBmp.height);
    I_FitToScreen->SetPicture(&FitStrip, 0, FitBmp.width, FitBmp.height);
}

void TLevelPage::Translate()
{
    const LANG_P& lang = g.Lang;
    auto text = [&](const std::string& key) { return LangText(lang, LS_LOAD_SAVE_FORM, key); };
    L_Comment->setText(QString::fromStdString(text("L_Comment")));
    // Index 0 is the "off" text and index 1 the "on" text, chosen by rotation_ and fit_.
    RotateTexts[0] = text("RotateOff");
    RotateTexts[1] = text("RotateOn");
    FitTexts[0] = text("FitOff");
    FitTexts[1] = text("FitOn");
    ShowRotationText();
    ShowFitText();
    L_Mix->setText(QString::fromStdString(text("Mix")));
    MixNames_ = {text("Mix_Random"), text("Mix_Spreadout")};
    for (TLevelButton* b : MixButtons)
        b->setToolTip(QString::fromStdString(MixNames_[static_cast<size_t>(b->Tag())]));
    ShapeNames_.clear();
    for (int i = 0; i < SHAPE_COUNT; ++i)
        ShapeNames_.push_back(text(LangFormat("%sShapes%d", {"", std::to_string(i)})));
    for (TLevelButton* b : ShapeButtons)
        b->setToolTip(QString::fromStdString(ShapeNames_[static_cast<size_t>(b->Tag())]));
    BorderNames_.clear();
    for (int i = 0; i < 2; ++i)
        BorderNames_.push_back(text(LangFormat("%sBorders%d", {"", std::to_string(i)})));
    for (TLevelButton* b : BorderButtons)
        b->setToolTip(QString::fromStdString(BorderNames_[static_cast<size_t>(b->Tag())]));
    // The titles show the current choice's name in the new language.
    L_Shapes->setText(QString::fromStdString(ShapeNames_[static_cast<size_t>(shape_)]));
    L_Borders->setText(QString::fromStdString(BorderNames_[static_cast<size_t>(border_)]));
}

void TLevelPage::ShowRotationText()
{
    L_Rotation->setText(QString::fromStdString(RotateTexts[rotation_ ? 1 : 0]));
    // The rounded frame marks the picture only while the option is on.
    if (rotation_)
        B_SelRotation->Surround(I_Rotation);
    else
        B_SelRotation->hide();
}

void TLevelPage::ShowFitText()
{
    L_FitToScreen->setText(QString::fromStdString(FitTexts[fit_ ? 1 : 0]));
    if (fit_)
        B_SelFitToScreen->Surround(I_FitToScreen);
    else
        B_SelFitToScreen->hide();
}

void TLevelPage::ShowParams(const JIG_P& p)
{
    // The level table is rebuilt for this record's image size, shape and border before any piece
    // size is shown.
    BuildLevelTable(LevelTable, p.ImageW, p.ImageH, p.ShapeStyle, p.BorderStyle);
    {
        // Showing a record is no choice of the player's.
        const QSignalBlocker block(SB_PieceSize);
        // A stored level of 40 with LEVEL_COUNT 10 shows position 9.
        SB_PieceSize->setValue(std::clamp(p.Level, 0, LEVEL_COUNT - 1));
    }
    // A saved game's record comes from a file: every index is held in range.
    rotation_ = p.Rotate ? 1 : 0;
    ShowRotationText();
    fit_ = p.FitToScreen ? 1 : 0;
    ShowFitText();
    // A stored border style of 3 shows as style 1; the same clamping keeps shape and mix inside
    // their button vectors.
    border_ = std::min<int>(p.BorderStyle, 1);
    L_Borders->setText(QString::fromStdString(BorderNames_[static_cast<size_t>(border_)]));
    B_SelBorder->Surround(BorderButtons[static_cast<size_t>(border_)]);
    shape_ = std::min<int>(p.ShapeStyle, SHAPE_COUNT - 1);
    L_Shapes->setText(QString::fromStdString(ShapeNames_[static_cast<size_t>(shape_)]));
    B_SelShape->Surround(ShapeButtons[static_cast<size_t>(shape_)]);
    mix_ = std::min<int>(p.SpreadOut, 1);
    L_Mix->setText(QString::fromStdString(MixNames_[static_cast<size_t>(mix_)]));
    B_SelMix->Surround(MixButtons[static_cast<size_t>(mix_)]);
}

bool TLevelPage::ApplyLevelShow()
{
    // SEL_GAME is always allowed, SEL_JIGSAW is allowed only when ApplyLevel succeeds, and any
    // other kind is refused.
    bool ok = SelKind == SEL_GAME;
    if (SelKind == SEL_JIGSAW)
        ok = ApplyLevel(Dlg(), LevelTable);
    // The count is shown from the dialog's record whatever the kind.
    ShowLevelDisplay(Dlg().TotalTileNum);
    return ok;
}

void TLevelPage::ShowLevelDisplay(int32_t totalTileNum)
{
    SetPieceSizeText(LangFormat(LangText(g.Lang, LS_LOAD_SAVE_FORM, "L_PieceNum"),
                                {std::to_string(totalTileNum)}));
    DrawPreview();
}

void TLevelPage::DrawPreview()
{
    // The bar's position is clamped again before it indexes the level table.
    const int32_t tileS = LevelTable[std::clamp(SB_PieceSize->value(), 0, LEVEL_COUNT - 1)].TileS;
    DrawPiecePreview(Preview, tileS, shape_, ShapeMasks, ShapeBkg, face_);
    const TPreviewPlace place =
        PlacePiecePreview(tileS, P_PieceSizeImage->width(), P_PieceSizeImage->height());
    I_PieceSize->setGeometry(place.Left, place.Top, place.Width, place.Height);
    I_PieceSize->setPixmap(QPixmap::fromImage(QImageFromBmp(Preview)));
}

void TLevelPage::SetPieceSizeText(const std::string& text)
{
    L_PieceSize->setText(QString::fromStdString(text));
}

void TLevelPage::Recount()
{
    const bool ok = ApplyLevelShow();
    // Tells the owner whether OK may be pressed for the current choices.
    Q_EMIT OkAllowed(ok);
}

void TLevelPage::PieceSizeChanged(int position)
{
    if (SelKind != SEL_JIGSAW)
        return;
    // Both the dialog's record and the default record take the new level.
    Dlg().Level = position;
    Def().Level = position;
    Recount();
}

void TLevelPage::PressShape(int tag)
{
    if (tag < 0 || tag >= SHAPE_COUNT)
        return;
    // The page shows the pick in any case; only a SEL_JIGSAW selection writes it into the records
    // and recounts.
    shape_ = tag;
    B_SelShape->Surround(ShapeButtons[static_cast<size_t>(tag)]);
    L_Shapes->setText(QString::fromStdString(ShapeNames_[static_cast<size_t>(tag)]));
    if (SelKind != SEL_JIGSAW)
        return;
    Dlg().ShapeStyle = Def().ShapeStyle = static_cast<uint8_t>(tag);
    Recount();
}

void TLevelPage::PressBorder(int tag)
{
    if (tag < 0 || tag > 1)
        return;
    border_ = tag;
    B_SelBorder->Surround(BorderButtons[static_cast<size_t>(tag)]);
    L_Borders->setText(QString::fromStdString(BorderNames_[static_cast<size_t>(tag)]));
    if (SelKind != SEL_JIGSAW)
        return;
    Dlg().BorderStyle = Def().BorderStyle = static_cast<uint8_t>(tag);
    Recount();
}

void TLevelPage::PressMix(int tag)
{
    if (tag < 0 || tag > 1)
        return;
    mix_ = tag;
    B_SelMix->Surround(MixButtons[static_cast<size_t>(tag)]);
    L_Mix->setText(QString::fromStdString(MixNames_[static_cast<size_t>(tag)]));
    // Spreading out changes where pieces lie, not how many there are.
    if (SelKind == SEL_JIGSAW)
        Dlg().SpreadOut = Def().SpreadOut = static_cast<uint8_t>(tag);
}

void TLevelPage::ToggleRotation()
{
    // XOR flips 0 and 1. Rotation is written without a recount, so the count and the OK state stay
    // as they were.
    rotation_ ^= 1;
    ShowRotationText();
    if (SelKind == SEL_JIGSAW)
        Dlg().Rotate = Def().Rotate = rotation_;
}

void TLevelPage::ToggleFit()
{
    fit_ ^= 1;
    ShowFitText();
    if (SelKind != SEL_JIGSAW)
        return;
    Dlg().FitToScreen = Def().FitToScreen = fit_;
    // Unlike rotation, a change of fit is followed by Recount, so the count, the preview and the
    // OK state are recomputed.
    Recount();
}

void TLevelPage::EnableLevelControls(bool on)
{
    // The scroll bar, the three button groups and the two toggle panels all follow on.
    controlsOn_ = on;
    SB_PieceSize->setEnabled(on);
    // The pictures repaint from the other half of their strips.
    for (QWidget* group : {P_ShapesGroup, P_BordersGroup, P_MixGroup})
        if (group->isEnabled() != on)
            group->setEnabled(on);
    for (QWidget* panel : {P_Rotation, P_FitToScreen})
        if (panel->isEnabled() != on)
            panel->setEnabled(on);
}

void TLevelPage::ShowThumb(const TMyBmp& box)
{
    I_Thumb->setPixmap(QPixmap::fromImage(QImageFromBmp(box)));
    I_Thumb->show();
}

void TLevelPage::HideThumb()
{
    I_Thumb->hide();
}

void TLevelPage::ShowComment(bool on)
{
    L_Comment->setVisible(on);
}

void TLevelPage::SetTitle(const std::string& text)
{
    L_Thumb->setText(QString::fromStdString(text));
}

void TLevelPage::SetPanelsVisible(bool thumb, bool pieceSize)
{
    P_Thumb->setVisible(thumb);
    P_PieceSize->setVisible(pieceSize);
}

void TLevelPage::resizeEvent(QResizeEvent* event)
{
    // The 726-wide centre panel is kept horizontally centred; on a page narrower than 726 its x
    // goes negative and both sides are cut.
    P_LevelCenter->move((width() - CENTER_W) / 2, 0);
    QWidget::resizeEvent(event);
}

bool TLevelPage::eventFilter(QObject* watched, QEvent* event)
{
    // A double click's second press arrives as MouseButtonDblClick, so handling both types makes
    // every press toggle once.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool rotation =
            w == P_Rotation || w == L_Rotation || w == I_Rotation || w == B_SelRotation;
        const bool fit =
            w == P_FitToScreen || w == L_FitToScreen || w == I_FitToScreen || w == B_SelFitToScreen;
        // A disabled panel lets the press through without toggling; an enabled one consumes it by
        // returning true.
        if (rotation && P_Rotation->isEnabled()) {
            ToggleRotation();
            return true;
        }
        if (fit && P_FitToScreen->isEnabled()) {
            ToggleFit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
