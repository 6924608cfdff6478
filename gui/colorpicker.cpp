/*
 * Builds the colour picker's controls in code, lays them out each time the dialog is shown, and
 * passes pointer input from its pictures into the picking functions of the shared picker state.
 * TPickerImage paints a QImage unscaled at its top-left corner and turns presses, moves and double
 * clicks into signals carrying the pointer position in its own pixels. The dialog connects those
 * signals to PickFromPalette, PickFromDefaults, PickFromTextures and PickFromField, which update
 * state_. After a successful pick, Chosen redraws every picture from the bitmaps held in state_
 * and hands the new colour to Apply.
 */
#include "gui/colorpicker.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "gui/hidpi.h"
#include "platform/canvas.h"
#include "play/background.h"

namespace {

constexpr int MARGIN = 8;
constexpr int GAP = 12;
constexpr int CAPTION_GAP = 2;
constexpr int PALETTE_W = 232, PALETTE_H = 176;
constexpr int DEFAULTS_H = 36;
constexpr int SWATCH_W = 112;
constexpr int TEXTURES_W = 544, TEXTURES_H = 62;
constexpr int SHAPE_BUTTON = 24;
constexpr int BUTTON_W = 80, BUTTON_H = 26;
constexpr int OK_GAP = 16;
constexpr int POINT_PRIME = 0x00FF00; // green until the pointer shows a colour

// Colours are packed with red in the lowest byte, green in the next and blue in the third; for
// example 0x0000FF becomes red 255, green 0, blue 0.
QColor ToQColor(int c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The inverse of ToQColor; alpha is dropped, so the result has at most 24 bits set.
int FromQColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QString Text(const LANG_P& lang, int section, const char* key)
{
    return QString::fromStdString(LangText(lang, section, key));
}

// The shape buttons' pictures: a small wheel and a small square, drawn in
// a 16 x 16 box at the size and ratio the button shows them.
QIcon ShapeIcon(bool wheel)
{
    // The painter is moved and scaled so the drawing below can use 0 to 16 coordinates whatever
    // rectangle it is given; the 1.5 inset keeps the one-unit outline inside the box.
    return VectorIcon([wheel](QPainter& p, const QRectF& r) {
        p.translate(r.topLeft());
        p.scale(r.width() / 16, r.height() / 16);
        QLinearGradient hue(0, 0, 16, 0);
        hue.setColorAt(0.0, Qt::red);
        hue.setColorAt(0.33, Qt::blue);
        hue.setColorAt(0.66, Qt::green);
        hue.setColorAt(1.0, Qt::yellow);
        p.setBrush(hue);
        p.setPen(QPen(Qt::black, 1));
        if (wheel)
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        else
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
    });
}

} // namespace

TPickerImage::TPickerImage(QWidget* parent) : QWidget(parent)
{
    // Tracking makes Moved fire with no button held, which the dialog needs for the colour preview
    // under the pointer.
    setMouseTracking(true);
}

void TPickerImage::SetImage(const QImage& image)
{
    image_ = image;
    update();
}

void TPickerImage::SetColor(int colour)
{
    // The swatch is at least 1 x 1 even when the widget has no width or height yet.
    QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    img.fill(ToQColor(colour));
    SetImage(img);
}

void TPickerImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawn unscaled at the origin so a position reported by the signals is the same pixel in
    // image_.
    p.drawImage(0, 0, image_);
}

void TPickerImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT Pressed(event->position().toPoint());
}

void TPickerImage::mouseMoveEvent(QMouseEvent* event)
{
    // Every move is passed on with its buttons and modifiers; the receiver decides whether it is a
    // drag or a hover.
    Q_EMIT Moved(event->position().toPoint(), event->buttons(), event->modifiers());
}

void TPickerImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClicked(event->position().toPoint());
}

TF_ColorPicker::TF_ColorPicker(QWidget* parent, const LANG_P& lang, const TMyBmp* buttons)
    : QDialog(parent), lang_(lang), buttons_(buttons)
{
    setObjectName(QStringLiteral("TF_ColorPicker"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setMouseTracking(true);
    // The face colour starts as the platform's button colour, converted to the packed layout.
    state_.FaceColor = FromQColor(palette().color(QPalette::Button));

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto image = [this](const char* name) {
        auto* i = new TPickerImage(this);
        i->setObjectName(QString::fromLatin1(name));
        // Over I_Gamma, a left-button drag picks and a bare move with no modifiers only previews;
        // any other combination over the field is ignored. Over every other picture the preview
        // swatch is hidden.
        connect(i, &TPickerImage::Moved, this,
                [this, i](QPoint at, Qt::MouseButtons b, Qt::KeyboardModifiers m) {
                    // Dragging over the field keeps picking; a bare move
                    // only shows the colour under the pointer.
                    if (i == I_Gamma && (b == Qt::LeftButton || (b == Qt::NoButton && m == 0)))
                        FieldPointer(at, b == Qt::LeftButton);
                    else if (i != I_Gamma)
                        HidePointColor();
                });
        return i;
    };
    L_PalCap = label("L_PalCap");
    L_DefColCap = label("L_DefColCap");
    L_SelColCap = label("L_SelColCap");
    L_GammaCap = label("L_GammaCap");
    L_BkgPicsCap = label("L_BkgPicsCap");
    I_Pal = image("I_Pal");
    I_DefCol = image("I_DefCol");
    I_SelCol = image("I_SelCol");
    I_PointColor = image("I_PointColor");
    I_Gamma = image("I_Gamma");
    I_BkgPics = image("I_BkgPics");
    // The pointer swatch stays hidden until the pointer moves over the colour field.
    I_PointColor->hide();
    I_Gamma->setCursor(Qt::CrossCursor);

    auto shapeButton = [this](const char* name, bool wheel) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setCheckable(true);
        // Auto-exclusive makes the two checkable shape buttons act as a radio pair.
        b->setAutoExclusive(true);
        b->setIcon(ShapeIcon(wheel));
        b->setIconSize(QSize(16, 16));
        return b;
    };
    B_GammaCircle = shapeButton("B_GammaCircle", true);
    B_GammaSquare = shapeButton("B_GammaSquare", false);
    connect(B_GammaCircle, &QToolButton::clicked, this, [this] { SetGammaShape(GAMMA_WHEEL); });
    connect(B_GammaSquare, &QToolButton::clicked, this, [this] { SetGammaShape(GAMMA_SQUARE); });

    B_OK = new QPushButton(this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_OK->setDefault(true);
    B_Cancel = new QPushButton(this);
    B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(I_Pal, &TPickerImage::Pressed, this, [this](QPoint at) {
        // Only when the Pick function reports a change is the dialog redrawn and Apply called.
        if (PickFromPalette(state_, at.x(), at.y(), buttons_))
            Chosen();
    });
    connect(I_Pal, &TPickerImage::DoubleClicked, this, [this](QPoint) {
        // A double click accepts only once the press before it has marked a palette entry.
        if (state_.markedPalette >= 0)
            accept();
    });
    connect(I_DefCol, &TPickerImage::Pressed, this, [this](QPoint at) {
        if (PickFromDefaults(state_, at.x(), at.y(), buttons_))
            Chosen();
    });
    connect(I_BkgPics, &TPickerImage::Pressed, this, [this](QPoint at) {
        if (PickFromTextures(state_, at.x(), at.y(), buttons_))
            Chosen();
    });
    connect(I_BkgPics, &TPickerImage::DoubleClicked, this, [this](QPoint) {
        if (state_.markedTexture >= 0)
            accept();
    });
    // A press on the field picks at once, along the same path a drag takes.
    connect(I_Gamma, &TPickerImage::Pressed, this, [this](QPoint at) { FieldPointer(at, true); });
}

void TF_ColorPicker::showEvent(QShowEvent* event)
{
    // Activate runs before the base handler so the layout, fixed size and captions, read again
    // from lang_, are in place when the window appears.
    Activate();
    QDialog::showEvent(event);
}

void TF_ColorPicker::Translate()
{
    L_PalCap->setText(Text(lang_, LS_COLOR_PICKER, "L_PalCap"));
    L_GammaCap->setText(Text(lang_, LS_COLOR_PICKER, "L_GammaCap"));
    L_DefColCap->setText(Text(lang_, LS_COLOR_PICKER, "L_DefColCap"));
    L_SelColCap->setText(Text(lang_, LS_COLOR_PICKER, "L_SelColCap"));
    L_BkgPicsCap->setText(Text(lang_, LS_COLOR_PICKER, "L_BkgPicsCap"));
    B_OK->setText(Text(lang_, LS_ALL, "B_Ok"));
    B_Cancel->setText(Text(lang_, LS_ALL, "B_Cancel"));
    // Resized to their text so the width() and height() that Activate reads match the translation.
    for (QLabel* l : {L_PalCap, L_GammaCap, L_DefColCap, L_SelColCap, L_BkgPicsCap})
        l->adjustSize();
}

void TF_ColorPicker::Activate()
{
    Translate();
    // The caption row is as tall as the taller of caption text and shape button; a 16-pixel
    // caption gives capH 24 and top = 8 + 24 + 2 = 34.
    const int capH = std::max(L_PalCap->sizeHint().height(), SHAPE_BUTTON);
    const int top = MARGIN + capH + CAPTION_GAP;
    const int paletteRight = MARGIN + PALETTE_W;
    const int fieldLeft = paletteRight + GAP;
    const int fieldBottom = top + PICKER_FIELD_SIZE;

    // Each caption is centred vertically in the caption row.
    L_PalCap->move(MARGIN, MARGIN + (capH - L_PalCap->height()) / 2);
    I_Pal->setGeometry(MARGIN, top, PALETTE_W, PALETTE_H);
    L_GammaCap->move(fieldLeft, MARGIN + (capH - L_GammaCap->height()) / 2);
    I_Gamma->setGeometry(fieldLeft, top, PICKER_FIELD_SIZE, PICKER_FIELD_SIZE);
    // The shape buttons sit right-aligned above the field, the square one rightmost and the circle
    // just left of it.
    B_GammaSquare->setGeometry(fieldLeft + PICKER_FIELD_SIZE - SHAPE_BUTTON, MARGIN, SHAPE_BUTTON,
                               SHAPE_BUTTON);
    B_GammaCircle->setGeometry(B_GammaSquare->x() - SHAPE_BUTTON, MARGIN, SHAPE_BUTTON,
                               SHAPE_BUTTON);
    (state_.GammaShape == GAMMA_WHEEL ? B_GammaCircle : B_GammaSquare)->setChecked(true);

    int y = top + PALETTE_H + CAPTION_GAP * 3;
    const int n = DefaultColorCount(state_);
    I_DefCol->setVisible(n > 0);
    L_DefColCap->setVisible(n > 0);
    if (n > 0) {
        // The strip is 28 pixels per default colour plus 8, right-aligned to the palette; 4
        // colours give 120 pixels, starting at x = 240 - 120 = 120.
        const int w = 28 * n + 8;
        I_DefCol->setGeometry(paletteRight - w, y, w, DEFAULTS_H);
        // The caption sits half a gap left of the strip, but never left of the margin.
        L_DefColCap->move(std::max(MARGIN, I_DefCol->x() - GAP / 2 - L_DefColCap->width()),
                          y + (DEFAULTS_H - L_DefColCap->height()) / 2);
        y += DEFAULTS_H + CAPTION_GAP;
    }
    L_SelColCap->move(MARGIN, y);
    y += L_SelColCap->height() + CAPTION_GAP;
    // The swatches fill the room down to the field's bottom edge, yet keep 16 pixels when the
    // captions already reach past it.
    const int swatchH = std::max(fieldBottom - y, 16);
    I_SelCol->setGeometry(MARGIN, y, SWATCH_W, swatchH);
    I_PointColor->setGeometry(paletteRight - SWATCH_W, y, SWATCH_W, swatchH);

    // Layout goes on below whichever ends lower, the field or the swatches.
    y = std::max(fieldBottom, y + swatchH) + GAP;
    I_BkgPics->setVisible(state_.ShowTextures);
    L_BkgPicsCap->setVisible(state_.ShowTextures);
    if (state_.ShowTextures) {
        L_BkgPicsCap->move(MARGIN, y);
        y += L_BkgPicsCap->height() + CAPTION_GAP;
        I_BkgPics->setGeometry(MARGIN, y, TEXTURES_W, TEXTURES_H);
        y += TEXTURES_H + GAP;
    }
    const int right = fieldLeft + PICKER_FIELD_SIZE;
    // Both buttons share the widest width so longer translated labels still fit.
    const int buttonW =
        std::max({BUTTON_W, B_OK->sizeHint().width(), B_Cancel->sizeHint().width()});
    B_Cancel->setGeometry(right - buttonW, y, buttonW, BUTTON_H);
    B_OK->setGeometry(B_Cancel->x() - OK_GAP - buttonW, y, buttonW, BUTTON_H);
    // The width covers the texture strip whether or not textures are shown.
    setFixedSize(std::max(right, MARGIN + TEXTURES_W) + MARGIN, y + BUTTON_H + MARGIN);

    // The field and swatches are drawn into state_'s bitmaps first; ShowSwatches then copies them
    // into the pictures, and the preview is reset.
    RenderGammaField(state_);
    DrawSwatches(state_, buttons_);
    ShowSwatches();
    I_PointColor->SetColor(POINT_PRIME);
}

void TF_ColorPicker::SetGammaShape(int32_t shape)
{
    // Any value other than GAMMA_WHEEL is taken as the square.
    state_.GammaShape = shape == GAMMA_WHEEL ? GAMMA_WHEEL : GAMMA_SQUARE;
    (state_.GammaShape == GAMMA_WHEEL ? B_GammaCircle : B_GammaSquare)->setChecked(true);
    RenderGammaField(state_);
    // The mark is drawn onto the freshly rendered field before it is shown.
    DrawFieldMark(state_);
    I_Gamma->SetImage(QImageFromBmp(state_.field));
}

void TF_ColorPicker::ShowSwatches()
{
    I_Pal->SetImage(QImageFromBmp(state_.palette));
    // An empty bitmap is skipped, leaving that picture as it was.
    if (state_.defaults.width > 0)
        I_DefCol->SetImage(QImageFromBmp(state_.defaults));
    if (state_.textures.width > 0)
        I_BkgPics->SetImage(QImageFromBmp(state_.textures));
    // The selected-colour swatch is hidden while a texture is marked.
    I_SelCol->setVisible(state_.markedTexture < 0);
    I_SelCol->SetColor(state_.PickerColor);
    I_Gamma->SetImage(QImageFromBmp(state_.field));
}

void TF_ColorPicker::Chosen()
{
    ShowSwatches();
    // Apply may be unset; the choice then shows only inside the dialog.
    if (Apply)
        Apply(state_.PickerColor);
}

void TF_ColorPicker::FieldPointer(QPoint at, bool pick)
{
    int32_t colour;
    // Points where GammaColorAt finds no colour are ignored: no preview and no pick.
    if (!GammaColorAt(state_.GammaShape, at.x(), at.y(), colour))
        return;
    I_PointColor->SetColor(colour);
    I_PointColor->show();
    if (pick && PickFromField(state_, at.x(), at.y(), buttons_))
        Chosen();
}

void TF_ColorPicker::HidePointColor()
{
    I_PointColor->hide();
}

void TF_ColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over the dialog itself rather than a child picture hide the preview.
    HidePointColor();
    QDialog::mouseMoveEvent(event);
}
