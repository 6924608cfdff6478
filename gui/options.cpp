/*
 * Builds the options dialog with six tab pages (auto save, sound, play mode, looks, language,
 * download) and moves settings between its widgets and a TOptionsValues. Execute runs the whole
 * cycle: Load fills the widgets through SetValues and Activate, the dialog runs modally, OkClicked
 * checks the values with CheckOptions, and ApplyOptions stores them once the dialog is accepted.
 * The loading_ flag keeps PlayControlsChanged and RedrawPreview quiet while widgets are set from
 * code; they run once afterwards with the final state. The looks preview renders one sample piece
 * with PreviewLooks, using three bitmaps the constructor builds: mask, picture and target. Every
 * text comes from the loaded language, looked up by the widget's object name. The sound and
 * show-joins boxes write straight into the game.
 */
#include "gui/options.h"

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/game.h"
#include "base/busy.h"
#include "base/text.h"
#include "cutting/looks.h"
#include "files/settings.h"
#include "gui/hidpi.h"
#include "gui/icons.h"
#include "gui/msgbox.h"
#include "platform/fileid.h"
#include "ui/lang.h"

namespace {

// The sample piece of the looks preview: its box and the thumbnail it is
// cut from.
constexpr int SAMPLE_SIDE = 112;
// Path relative to the program folder (the constructor prefixes sExeDir). If it does not load, a
// flat blue square is used instead.
constexpr const char* SAMPLE_THUMB = "thumb/colorful-cups.jpg";
// Used both as the preview panel's background and as the fill of the preview bitmap, so the piece
// sits on one even grey.
constexpr int PREVIEW_GREY = 152;
// Logical size of every flag icon. The list's icon size and its minimum height (three rows, 120
// px) come from it.
constexpr QSize FLAG_SIZE(60, 40);
const QColor FLAG_KEY(255, 0, 255); // fuchsia: transparent in a flag picture

// The help page of each page, in page order.
constexpr const char* PAGE_HELP[6] = {"save.htm",    "sound.htm",    "play-mode.htm",
                                      "effects.htm", "language.htm", "options.htm"};

// The secure methods as the download settings number them.
constexpr const char* SECURE_METHODS[7] = {"SSL v2",   "SSL v23",  "SSL v3",  "TLS v1",
                                           "TLS v1_1", "TLS v1_2", "TLS v1_3"};

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Sets the object name that Translate uses as the text key, and returns the same pointer so a
// widget can be named as it is created.
template <class W> W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A classic piece: a square with knobs out on the right and at the bottom
// and holes on the left and at the top, each a round head on a neck.
QPainterPath SamplePieceShape()
{
    // The body spans 26 to 82 (56 px) inside the 112 px box, with mid at 54. A knob centre lies 13
    // px beyond an edge, its head has radius 9 and its neck is 10 px wide. The right knob has its
    // centre at (95,54) and reaches x 104, inside the box.
    const qreal body0 = 26, body1 = 82, mid = (body0 + body1) / 2;
    const qreal head = 9, reach = 13, neck = 5;
    // Joins a circle with a neck rectangle running from edge to the centre. Callers pass the body
    // edge minus 1, so a knob's neck overlaps the body by a pixel, and a hole's cut runs one pixel
    // past the edge so no sliver of body is left along it.
    auto knob = [&](QPointF centre, bool horizontal, qreal edge) {
        QPainterPath k, neckPart;
        k.addEllipse(centre, head, head);
        if (horizontal)
            neckPart.addRect(QRectF(std::min(edge, centre.x()), mid - neck,
                                    std::abs(centre.x() - edge), 2 * neck));
        else
            neckPart.addRect(QRectF(mid - neck, std::min(edge, centre.y()), 2 * neck,
                                    std::abs(centre.y() - edge)));
        return k.united(neckPart);
    };
    QPainterPath piece;
    piece.addRect(QRectF(body0, body0, body1 - body0, body1 - body0));
    piece = piece.united(knob(QPointF(body1 + reach, mid), true, body1 - 1));
    piece = piece.united(knob(QPointF(mid, body1 + reach), false, body1 - 1));
    // Holes use the same shape, centred 13 px inside the left and top edges and cut out of the
    // body. The left hole has its centre at (39,54) and a neck from x 25.
    piece = piece.subtracted(knob(QPointF(body0 + reach, mid), true, body0 - 1));
    piece = piece.subtracted(knob(QPointF(mid, body0 + reach), false, body0 - 1));
    return piece;
}

// A picture into a 24-bit bitmap of the same size.
void ToBmp(const QImage& from, TMyBmp& to)
{
    // Converting to RGB32 makes each scanline an array of QRgb, read pixel by pixel below. Bytes
    // are written blue, green, red. If BmpCreate24 fails, nothing is copied.
    const QImage img = from.convertToFormat(QImage::Format_RGB32);
    if (!BmpCreate24(to, img.width(), img.height()))
        return;
    for (int y = 0; y < img.height(); ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uint8_t* d = BmpRowPtr(to, y);
        for (int x = 0; x < img.width(); ++x, d += 3) {
            d[0] = static_cast<uint8_t>(qBlue(s[x]));
            d[1] = static_cast<uint8_t>(qGreen(s[x]));
            d[2] = static_cast<uint8_t>(qRed(s[x]));
        }
    }
}

QImage FromBmp(const TMyBmp& b)
{
    // An empty bitmap gives a 1x1 black image rather than a null one; the loops then run zero
    // times.
    QImage img(std::max(b.width, 1), std::max(b.height, 1), QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* s = BmpRowPtr(b, y);
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < b.width; ++x, s += 3)
            d[x] = qRgb(s[2], s[1], s[0]);
    }
    return img;
}

// Colours in the settings are 0x00BBGGRR.
QColor ColorOf(int value)
{
    // 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The flag of a language without its own: a plain flag with a globe.
QPixmap CustomFlag(qreal ratio)
{
    // Draws a 60x40 pale panel with a thin border and a globe: a circle 24 px across centred at
    // (30,20), a narrower ellipse inside it, and a horizontal and a vertical line through the
    // centre.
    return DrawnPixmap(FLAG_SIZE, ratio, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(0, 0, 60, 40), QColor(0xE8, 0xEC, 0xF0));
        p.setPen(QPen(QColor(0x9A, 0xA3, 0xAD), 1));
        p.drawRect(QRectF(0.5, 0.5, 59, 39));
        p.setPen(QPen(QColor(0x3A, 0x6E, 0xB0), 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF globe(18, 8, 24, 24);
        p.drawEllipse(globe);
        p.drawEllipse(globe.adjusted(6, 0, -6, 0));
        p.drawLine(QPointF(18, 20), QPointF(42, 20));
        p.drawLine(QPointF(30, 8), QPointF(30, 32));
    });
}

// Returns fallback when the path is not a regular file or the image does not load. Otherwise the
// image is stretched to 60x40, ignoring its aspect ratio.
QPixmap FlagPixmap(const std::string& path, const QPixmap& fallback)
{
    QImage img;
    if (!IsRegularFile(path) || !img.load(Q(path)))
        return fallback;
    QPixmap pm =
        QPixmap::fromImage(img.scaled(FLAG_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The mask is taken from an unsmoothed scale, so key-coloured pixels keep their exact value;
    // the smoothed copy would blend them with their neighbours.
    pm.setMask(QBitmap::fromImage(
        img.scaled(FLAG_SIZE).createMaskFromColor(FLAG_KEY.rgb(), Qt::MaskInColor)));
    // A hairline frame keeps a white stripe apart from a white list.
    QPainter p(&pm);
    // Black at alpha 60 keeps the frame faint.
    p.setPen(QColor(0, 0, 0, 60));
    p.drawRect(QRect(QPoint(0, 0), FLAG_SIZE - QSize(1, 1)));
    return pm;
}

// Page step and tick interval are both 5, so the tick marks line up with PageUp and PageDown.
QSlider* MakeSlider(QWidget* parent, const char* name, int lo, int hi)
{
    auto* s = Named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(lo, hi);
    s->setPageStep(5);
    s->setSingleStep(1);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(5);
    return s;
}

// One blank item for each key choice. The index of an item is the key choice number stored in
// TOptionsValues::keys, and Translate sets the texts.
QComboBox* MakeKeyCombo(QWidget* parent, const char* name)
{
    auto* c = Named(new QComboBox(parent), name);
    for (int i = 0; i < KEY_CHOICE_COUNT; ++i)
        c->addItem(QString());
    return c;
}

} // namespace

// Order matters: the widgets must exist before Translate writes their texts. viewTarget_ is
// created last, and RedrawPreview does nothing while it has zero width.
TF_Options::TF_Options(TGame& g, QWidget* parent) : QDialog(parent), g_(g)
{
    setObjectName(QStringLiteral("TF_Options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildForm();
    // The sample piece: its mask (blue byte 0 inside) and the picture.
    QImage mask(SAMPLE_SIDE, SAMPLE_SIDE, QImage::Format_RGB32);
    mask.fill(Qt::white);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillPath(SamplePieceShape(), Qt::black);
    }
    ToBmp(mask, viewMask_);
    QImage pic(Q(g_.Files.sExeDir + SAMPLE_THUMB));
    if (pic.isNull()) {
        pic = QImage(SAMPLE_SIDE, SAMPLE_SIDE, QImage::Format_RGB32);
        pic.fill(QColor(0x5A, 0x8C, 0xB4));
    } else {
        // Fills the square, then crops its centre. A 640x480 image scales to 149x112 and is
        // cropped from x 18.
        pic = pic.scaled(SAMPLE_SIDE, SAMPLE_SIDE, Qt::KeepAspectRatioByExpanding,
                         Qt::SmoothTransformation);
        pic = pic.copy((pic.width() - SAMPLE_SIDE) / 2, (pic.height() - SAMPLE_SIDE) / 2,
                       SAMPLE_SIDE, SAMPLE_SIDE);
    }
    ToBmp(pic, viewPic_);
    BmpCreate24(viewTarget_, SAMPLE_SIDE, SAMPLE_SIDE);
    Translate();
    // The language list is still empty here (Activate fills it), so Translate skips LangSelected.
    PC_Pages->setCurrentIndex(0);
}

void TF_Options::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    // With no margins P_Form fills the dialog. Its event filter sees mouse presses that land on
    // the form itself rather than on a child.
    outer->setContentsMargins(0, 0, 0, 0);
    P_Form = Named(new QFrame(this), "P_Form");
    P_Form->installEventFilter(this);
    outer->addWidget(P_Form);
    auto* form = new QVBoxLayout(P_Form);
    form->setContentsMargins(12, 12, 12, 12);
    form->setSpacing(12);

    PC_Pages = Named(new QTabWidget(P_Form), "PC_Pages");
    // Every page's tab in sight, in every language: the dialog grows instead.
    PC_Pages->setUsesScrollButtons(false);
    PC_Pages->setElideMode(Qt::ElideNone);
    // The tab order must match PAGE_HELP, and OkClicked uses the page number from CheckOptions
    // directly as a tab index.
    PC_Pages->addTab(BuildAutoSavePage(), QString());
    PC_Pages->addTab(BuildSoundPage(), QString());
    PC_Pages->addTab(BuildPlayPage(), QString());
    PC_Pages->addTab(BuildVisualPage(), QString());
    PC_Pages->addTab(BuildLangPage(), QString());
    PC_Pages->addTab(BuildDnPage(), QString());
    form->addWidget(PC_Pages, 1);

    // The test values, shown by Ctrl+Shift and a press on the form.
    P_Test = Named(new QFrame(P_Form), "P_Test");
    P_Test->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* test = new QGridLayout(P_Test);
    // The test labels keep fixed texts; Translate leaves them alone.
    L_TestThumbPath = Named(new QLabel(QStringLiteral("ThumbPath:"), P_Test), "L_TestThumbPath");
    E_TestThumbPath = Named(new QLineEdit(P_Test), "E_TestThumbPath");
    L_TestSiteJigsawsDir =
        Named(new QLabel(QStringLiteral("SiteJigsawsDir"), P_Test), "L_TestSiteJigsawsDir");
    E_TestSiteJigsawsDir = Named(new QLineEdit(P_Test), "E_TestSiteJigsawsDir");
    test->addWidget(L_TestThumbPath, 0, 0);
    test->addWidget(E_TestThumbPath, 0, 1);
    test->addWidget(L_TestSiteJigsawsDir, 1, 0);
    test->addWidget(E_TestSiteJigsawsDir, 1, 1);
    // Values reports testShown from whether this panel is hidden.
    P_Test->hide();
    form->addWidget(P_Test);

    auto* buttons = new QHBoxLayout;
    B_Help = Named(new QToolButton(P_Form), "B_Help");
    B_Help->setAutoRaise(true);
    B_Help->setIcon(HelpIcon());
    B_Help->setIconSize(QSize(28, 28));
    B_Ok = Named(new QPushButton(P_Form), "B_Ok");
    B_Ok->setDefault(true);
    B_Cancel = Named(new QPushButton(P_Form), "B_Cancel");
    buttons->addWidget(B_Help);
    buttons->addStretch(1);
    buttons->addWidget(B_Ok);
    buttons->addWidget(B_Cancel);
    form->addLayout(buttons);

    // OK goes through the OkClicked check; Cancel closes the dialog without one.
    connect(B_Ok, &QPushButton::clicked, this, &TF_Options::OkClicked);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The Help button and F1 both pass the current tab's page; without a handler they do nothing.
    connect(B_Help, &QToolButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(HelpPage());
    });
}

QWidget* TF_Options::BuildAutoSavePage()
{
    TS_AutoSave = Named(new QWidget, "TS_AutoSave");
    auto* l = new QVBoxLayout(TS_AutoSave);
    CB_AutoSave = Named(new QCheckBox(TS_AutoSave), "CB_AutoSave");
    L_AutoInterval = Named(new QLabel(TS_AutoSave), "L_AutoInterval");
    // Minutes from 1 to 60, stored as autoSaveMin; ShowIntervals writes the value into the label.
    SB_AutoChange = MakeSlider(TS_AutoSave, "SB_AutoChange", 1, 60);
    l->addWidget(CB_AutoSave);
    l->addSpacing(12);
    l->addWidget(L_AutoInterval);
    l->addWidget(SB_AutoChange);
    l->addStretch(1);
    connect(SB_AutoChange, &QSlider::valueChanged, this, [this] { ShowIntervals(); });
    // SetValues also sets these enabled states itself, because setChecked emits toggled only when
    // the state changes.
    connect(CB_AutoSave, &QCheckBox::toggled, this, [this](bool on) {
        L_AutoInterval->setEnabled(on);
        SB_AutoChange->setEnabled(on);
    });
    return TS_AutoSave;
}

QWidget* TF_Options::BuildSoundPage()
{
    TS_Sound = Named(new QWidget, "TS_Sound");
    auto* l = new QHBoxLayout(TS_Sound);
    I_Sound = Named(new QLabel(TS_Sound), "I_Sound");
    // The speaker picture is 48 px, drawn for this widget's pixel ratio.
    I_Sound->setPixmap(SpeakerPicture(48, PictureRatio(this)));
    CB_SoundPlay = Named(new QCheckBox(TS_Sound), "CB_SoundPlay");
    l->addWidget(I_Sound, 0, Qt::AlignTop);
    l->addWidget(CB_SoundPlay, 1, Qt::AlignTop);
    // The box is the setting itself: it acts at once, even when the dialog
    // is cancelled afterwards.
    connect(CB_SoundPlay, &QCheckBox::toggled, this, [this](bool on) { g_.bSoundPlay = on; });
    return TS_Sound;
}

QWidget* TF_Options::BuildPlayPage()
{
    TS_Play = Named(new QWidget, "TS_Play");
    auto* grid = new QGridLayout(TS_Play);
    grid->setColumnStretch(1, 1);
    L_PlayModes = Named(new QLabel(TS_Play), "L_PlayModes");
    CB_PlayModes = Named(new QComboBox(TS_Play), "CB_PlayModes");
    // Three modes; Translate names them CB_PlayModes0 to CB_PlayModes2. PlayModeChosen treats any
    // index that is neither SCHEME_STANDARD nor SCHEME_SIMPLE as Other.
    for (int i = 0; i < 3; ++i)
        CB_PlayModes->addItem(QString());
    grid->addWidget(L_PlayModes, 0, 0);
    grid->addWidget(CB_PlayModes, 0, 1, 1, 2);

    // The label becomes the combo's buddy, so its mnemonic focuses the combo. The mouse picture
    // has a fixed size so the row keeps its width when the picture is cleared.
    auto addKeyRow = [&](int row, QLabel*& label, const char* labelName, QComboBox*& combo,
                         const char* comboName, QLabel*& mouse, const char* mouseName) {
        label = Named(new QLabel(TS_Play), labelName);
        combo = MakeKeyCombo(TS_Play, comboName);
        mouse = Named(new QLabel(TS_Play), mouseName);
        mouse->setFixedSize(MOUSE_PICTURE_W, MOUSE_PICTURE_H);
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
        grid->addWidget(mouse, row, 2);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { PlayControlsChanged(); });
    };
    addKeyRow(1, L_PlayRotCW, "L_PlayRotCW", CB_PlayRotCW, "CB_PlayRotCW", I_MouseRotCW,
              "I_MouseRotCW");
    addKeyRow(2, L_PlayRotCCW, "L_PlayRotCCW", CB_PlayRotCCW, "CB_PlayRotCCW", I_MouseRotCCW,
              "I_MouseRotCCW");
    addKeyRow(3, L_PlayMoveOW, "L_PlayMoveOW", CB_PlayMoveOW, "CB_PlayMoveOW", I_MouseMoveOW,
              "I_MouseMoveOW");
    CB_PlaySingleWin = Named(new QCheckBox(TS_Play), "CB_PlaySingleWin");
    CB_PlayClickToDrag = Named(new QCheckBox(TS_Play), "CB_PlayClickToDrag");
    grid->addWidget(CB_PlaySingleWin, 4, 0, 1, 3);
    grid->addWidget(CB_PlayClickToDrag, 5, 0, 1, 3);
    L_StuckKoef = Named(new QLabel(TS_Play), "L_StuckKoef");
    // Range 10 to 30.
    SB_StuckKoef = MakeSlider(TS_Play, "SB_StuckKoef", 10, 30);
    grid->addWidget(L_StuckKoef, 6, 0, 1, 3);
    grid->addWidget(SB_StuckKoef, 7, 0, 1, 3);
    grid->setRowStretch(8, 1);
    L_PlayModes->setBuddy(CB_PlayModes);

    // activated fires only on a choice by the user. So when PlayControlsChanged sets the index to
    // match the scheme, no scheme is reloaded.
    connect(CB_PlayModes, &QComboBox::activated, this, &TF_Options::PlayModeChosen);
    connect(CB_PlaySingleWin, &QCheckBox::toggled, this, [this] { PlayControlsChanged(); });
    connect(CB_PlayClickToDrag, &QCheckBox::toggled, this, [this] { PlayControlsChanged(); });
    connect(SB_StuckKoef, &QSlider::valueChanged, this, [this] { ShowIntervals(); });
    return TS_Play;
}

QWidget* TF_Options::BuildVisualPage()
{
    TS_Visual = Named(new QWidget, "TS_Visual");
    auto* l = new QGridLayout(TS_Visual);
    GB_VisualEmboss = Named(new QGroupBox(TS_Visual), "GB_VisualEmboss");
    auto* emboss = new QVBoxLayout(GB_VisualEmboss);
    // The index of each button is the emboss value that Values and SetValues use; the same holds
    // for the wood buttons below.
    static const char* const EMBOSS_NAMES[4] = {"RB_VisualEmboss0", "RB_VisualEmboss1",
                                                "RB_VisualEmboss2", "RB_VisualEmboss3"};
    for (int i = 0; i < 4; ++i) {
        RB_VisualEmboss[i] = Named(new QRadioButton(GB_VisualEmboss), EMBOSS_NAMES[i]);
        emboss->addWidget(RB_VisualEmboss[i]);
        connect(RB_VisualEmboss[i], &QRadioButton::toggled, this, [this] { RedrawPreview(); });
    }
    GB_VisualWood = Named(new QGroupBox(TS_Visual), "GB_VisualWood");
    auto* wood = new QGridLayout(GB_VisualWood);
    static const char* const WOOD_NAMES[3] = {"RB_VisualWood0", "RB_VisualWood1", "RB_VisualWood2"};
    for (int i = 0; i < 3; ++i) {
        RB_VisualWood[i] = Named(new QRadioButton(GB_VisualWood), WOOD_NAMES[i]);
        wood->addWidget(RB_VisualWood[i], i, 0);
        connect(RB_VisualWood[i], &QRadioButton::toggled, this, [this] { RedrawPreview(); });
    }
    // The wood colour swatch. RedrawPreview shows it only while wood option 1 is chosen.
    S_ViewWoodColor = Named(new QToolButton(GB_VisualWood), "S_ViewWoodColor");
    S_ViewWoodColor->setFixedSize(36, 20);
    S_ViewWoodColor->setCursor(Qt::PointingHandCursor);
    wood->addWidget(S_ViewWoodColor, 1, 1);
    wood->setColumnStretch(2, 1);
    connect(S_ViewWoodColor, &QToolButton::clicked, this, &TF_Options::PickWoodColor);

    P_Shape = Named(new QFrame(TS_Visual), "P_Shape");
    P_Shape->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    P_Shape->setAutoFillBackground(true);
    QPalette pal = P_Shape->palette();
    pal.setColor(QPalette::Window, QColor(PREVIEW_GREY, PREVIEW_GREY, PREVIEW_GREY));
    P_Shape->setPalette(pal);
    auto* shape = new QVBoxLayout(P_Shape);
    I_ViewEmboss = Named(new QLabel(P_Shape), "I_ViewEmboss");
    I_ViewEmboss->setFixedSize(SAMPLE_SIDE, SAMPLE_SIDE);
    shape->addWidget(I_ViewEmboss, 0, Qt::AlignCenter);

    CB_VisualShowJoin = Named(new QCheckBox(TS_Visual), "CB_VisualShowJoin");
    // Like the sound box, this writes to the game at once, even if the dialog is later cancelled.
    connect(CB_VisualShowJoin, &QCheckBox::toggled, this, [this](bool on) { g_.bShowConj = on; });
    l->addWidget(GB_VisualEmboss, 0, 0);
    // The preview spans both rows, beside the emboss and wood groups.
    l->addWidget(P_Shape, 0, 1, 2, 1);
    l->addWidget(GB_VisualWood, 1, 0);
    l->addWidget(CB_VisualShowJoin, 2, 0, 1, 2);
    l->setRowStretch(3, 1);
    return TS_Visual;
}

QWidget* TF_Options::BuildLangPage()
{
    TS_Lang = Named(new QWidget, "TS_Lang");
    auto* l = new QVBoxLayout(TS_Lang);
    L_LangListCap = Named(new QLabel(TS_Lang), "L_LangListCap");
    LV_LangList = Named(new QListWidget(TS_Lang), "LV_LangList");
    LV_LangList->setIconSize(FLAG_SIZE);
    LV_LangList->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_LangList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV_LangList->setMinimumHeight(FLAG_SIZE.height() * 3);
    L_LangListCap->setBuddy(LV_LangList);
    L_LangName = Named(new QLabel(TS_Lang), "L_LangName");
    QFont bold = L_LangName->font();
    bold.setBold(true);
    L_LangName->setFont(bold);
    L_LangAuthor = Named(new QLabel(TS_Lang), "L_LangAuthor");
    L_LangNoHelp = Named(new QLabel(TS_Lang), "L_LangNoHelp");
    L_LangNoHelp->setStyleSheet(QStringLiteral("color: #1f4fbf"));
    L_LangNoHelp->setWordWrap(true);
    l->addWidget(L_LangListCap);
    l->addWidget(LV_LangList, 1);
    l->addWidget(L_LangName);
    l->addWidget(L_LangAuthor);
    l->addWidget(L_LangNoHelp);
    // FillLangList blocks this signal while it rebuilds, so rows and LangList entries always match
    // when LangSelected runs.
    connect(LV_LangList, &QListWidget::currentRowChanged, this, [this] { LangSelected(); });
    return TS_Lang;
}

QWidget* TF_Options::BuildDnPage()
{
    TS_Dn = Named(new QWidget, "TS_Dn");
    auto* grid = new QGridLayout(TS_Dn);
    grid->setColumnStretch(1, 1);
    L_DnSrcCap = Named(new QLabel(TS_Dn), "L_DnSrcCap");
    CB_DnSrc = Named(new QComboBox(TS_Dn), "CB_DnSrc");
    // The index in this list is the dnSrc value, and the index in the method list below is
    // secureMethod.
    for (const char* host : DN_SOURCES)
        CB_DnSrc->addItem(QString::fromUtf8(host));
    L_DnSrcCap->setBuddy(CB_DnSrc);
    CB_UseSecure = Named(new QCheckBox(TS_Dn), "CB_UseSecure");
    L_SecureMethodCap = Named(new QLabel(TS_Dn), "L_SecureMethodCap");
    CB_SecureMethod = Named(new QComboBox(TS_Dn), "CB_SecureMethod");
    for (const char* m : SECURE_METHODS)
        CB_SecureMethod->addItem(QString::fromLatin1(m));
    L_SecureMethodCap->setBuddy(CB_SecureMethod);
    grid->addWidget(L_DnSrcCap, 0, 0);
    grid->addWidget(CB_DnSrc, 0, 1);
    grid->addWidget(CB_UseSecure, 1, 0, 1, 2);
    grid->addWidget(L_SecureMethodCap, 2, 0);
    grid->addWidget(CB_SecureMethod, 2, 1);
    grid->setRowStretch(3, 1);
    // The method combo and its caption are enabled only while the secure box is checked.
    connect(CB_UseSecure, &QCheckBox::toggled, CB_SecureMethod, &QWidget::setEnabled);
    connect(CB_UseSecure, &QCheckBox::toggled, L_SecureMethodCap, &QWidget::setEnabled);
    return TS_Dn;
}

void TF_Options::Translate()
{
    // Texts come from the LS_OPTIONS section, keyed by object name, so renaming a widget changes
    // which text it gets.
    auto text = [this](const QObject* w) {
        return Q(LangText(g_.Lang, LS_OPTIONS, w->objectName().toStdString()));
    };
    setWindowTitle(Q(LangText(g_.Lang, LS_OPTIONS, "FormCaption")));
    // Each tab's text is keyed by its page widget's name, such as TS_AutoSave.
    for (int i = 0; i < PC_Pages->count(); ++i)
        PC_Pages->setTabText(i, text(PC_Pages->widget(i)));
    for (QWidget* w : std::initializer_list<QWidget*>{
             CB_AutoSave,        CB_SoundPlay,       L_PlayModes,        L_PlayRotCW,
             L_PlayRotCCW,       L_PlayMoveOW,       CB_PlaySingleWin,   CB_PlayClickToDrag,
             RB_VisualEmboss[0], RB_VisualEmboss[1], RB_VisualEmboss[2], RB_VisualEmboss[3],
             RB_VisualWood[0],   RB_VisualWood[1],   RB_VisualWood[2],   CB_VisualShowJoin,
             L_LangListCap,      L_DnSrcCap,         CB_UseSecure,       L_SecureMethodCap}) {
        // qobject_cast tells buttons from labels. Group boxes take setTitle, so they are handled
        // below.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text(b));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text(l));
    }
    GB_VisualEmboss->setTitle(text(GB_VisualEmboss));
    GB_VisualWood->setTitle(text(GB_VisualWood));
    S_ViewWoodColor->setToolTip(
        Q(StripEllipsis(LangText(g_.Lang, LS_OPTIONS, "GB_VisualWoodColor"))));
    for (int i = 0; i < CB_PlayModes->count(); ++i)
        CB_PlayModes->setItemText(
            i, Q(LangText(g_.Lang, LS_OPTIONS, "CB_PlayModes" + std::to_string(i))));
    for (QComboBox* c : {CB_PlayRotCW, CB_PlayRotCCW, CB_PlayMoveOW})
        for (int i = 0; i < KEY_CHOICE_COUNT; ++i)
            c->setItemText(i, Q(LangText(g_.Lang, LS_OPTIONS, "Key" + std::to_string(i))));
    // OK and Cancel come from the section shared by all forms.
    B_Ok->setText(Q(LangText(g_.Lang, LS_ALL, "B_Ok")));
    B_Cancel->setText(Q(LangText(g_.Lang, LS_ALL, "B_Cancel")));
    B_Help->setToolTip(Q(MenuTextPlain(LangText(g_.Lang, LS_MAIN_FORM, "MI_HelpCont"))));
    // Writes the slider values into the labels again in the new language.
    ShowIntervals();
    // Refreshes the selected language's name, author and note; it is skipped until Activate has
    // filled the list.
    if (LV_LangList->count() > 0)
        LangSelected();
}

void TF_Options::ShowIntervals()
{
    // LangFormat puts the slider value into the language text; at 10 minutes, "10" is inserted.
    L_AutoInterval->setText(Q(LangFormat(LangText(g_.Lang, LS_OPTIONS, "L_AutoInterval"),
                                         {std::to_string(SB_AutoChange->value())})));
    L_StuckKoef->setText(Q(LangFormat(LangText(g_.Lang, LS_OPTIONS, "L_StuckKoef"),
                                      {std::to_string(SB_StuckKoef->value())})));
}

TOptionsValues TF_Options::Values() const
{
    // Reads the state of every widget, so it can be called at any time to get the values as shown.
    TOptionsValues v;
    v.autoSave = CB_AutoSave->isChecked();
    v.autoSaveMin = SB_AutoChange->value();
    const QComboBox* keys[KEY_ACTIONS] = {CB_PlayRotCW, CB_PlayRotCCW, CB_PlayMoveOW};
    for (int a = 0; a < KEY_ACTIONS; ++a)
        v.keys[a] = keys[a]->currentIndex();
    v.singleWin = CB_PlaySingleWin->isChecked();
    v.clickToDrag = CB_PlayClickToDrag->isChecked();
    v.stuckKoef = SB_StuckKoef->value();
    // Used if no emboss button is checked; the wood value below falls back to 2 in the same way.
    v.emboss = 3;
    for (int i = 0; i < 4; ++i)
        if (RB_VisualEmboss[i]->isChecked())
            v.emboss = i;
    v.wood = 2;
    for (int i = 0; i < 3; ++i)
        if (RB_VisualWood[i]->isChecked())
            v.wood = i;
    v.woodColor = woodColor_;
    v.lang = sSelLang;
    // A combo with no selection gives -1, which is stored as 0.
    v.dnSrc = std::max(CB_DnSrc->currentIndex(), 0);
    v.useSecure = CB_UseSecure->isChecked();
    v.secureMethod = std::max(CB_SecureMethod->currentIndex(), 0);
    v.testShown = !P_Test->isHidden();
    v.testThumbPath = E_TestThumbPath->text().toStdString();
    v.testSiteJigsawsDir = E_TestSiteJigsawsDir->text().toStdString();
    return v;
}

// loading_ keeps PlayControlsChanged and RedrawPreview from running for each widget that changes;
// they run once at the end. The play mode combo is not set here: PlayControlsChanged derives it
// from the controls with MatchScheme.
void TF_Options::SetValues(const TOptionsValues& v)
{
    loading_ = true;
    CB_AutoSave->setChecked(v.autoSave);
    // Set here because setChecked emits toggled only when the state changes.
    L_AutoInterval->setEnabled(v.autoSave);
    SB_AutoChange->setEnabled(v.autoSave);
    SB_AutoChange->setValue(v.autoSaveMin);
    SB_StuckKoef->setValue(v.stuckKoef);
    // Stored values out of range are clamped: an emboss value of 7 checks button 3.
    RB_VisualEmboss[std::clamp(v.emboss, 0, 3)]->setChecked(true);
    RB_VisualWood[std::clamp(v.wood, 0, 2)]->setChecked(true);
    SetSwatch(v.woodColor);
    // An empty language leaves the current selection as it is.
    if (!v.lang.empty())
        sSelLang = v.lang;
    CB_DnSrc->setCurrentIndex(std::clamp(v.dnSrc, 0, CB_DnSrc->count() - 1));
    CB_UseSecure->setChecked(v.useSecure);
    CB_SecureMethod->setCurrentIndex(std::clamp(v.secureMethod, 0, CB_SecureMethod->count() - 1));
    CB_SecureMethod->setEnabled(v.useSecure);
    L_SecureMethodCap->setEnabled(v.useSecure);
    E_TestThumbPath->setText(Q(v.testThumbPath));
    E_TestSiteJigsawsDir->setText(Q(v.testSiteJigsawsDir));
    // Sets the key combos and the two play boxes, the part of the values a scheme covers.
    ShowScheme(v);
    loading_ = false;
    ShowIntervals();
    PlayControlsChanged();
    RedrawPreview();
}

void TF_Options::ShowScheme(const TOptionsValues& v)
{
    // Restoring the earlier value keeps loading_ set when this runs inside SetValues.
    const bool was = loading_;
    loading_ = true;
    QComboBox* keys[KEY_ACTIONS] = {CB_PlayRotCW, CB_PlayRotCCW, CB_PlayMoveOW};
    for (int a = 0; a < KEY_ACTIONS; ++a)
        keys[a]->setCurrentIndex(v.keys[a]);
    CB_PlaySingleWin->setChecked(v.singleWin);
    CB_PlayClickToDrag->setChecked(v.clickToDrag);
    loading_ = was;
}

void TF_Options::PlayModeChosen(int index)
{
    if (index != SCHEME_STANDARD && index != SCHEME_SIMPLE)
        return; // "Other" changes nothing
    // Starts from the values on screen, so only the scheme fields change. ShowScheme shows them,
    // and PlayControlsChanged then runs with loading_ restored, so the mode combo and the pictures
    // follow.
    TOptionsValues v = Values();
    LoadScheme(v, index == SCHEME_STANDARD ? StandardScheme() : SimpleScheme());
    ShowScheme(v);
    PlayControlsChanged();
}

void TF_Options::PlayControlsChanged()
{
    // Callers that set widgets from code run this once afterwards.
    if (loading_)
        return;
    // With the single-window box checked, the third key row is disabled.
    const bool sides = !CB_PlaySingleWin->isChecked();
    L_PlayMoveOW->setEnabled(sides);
    CB_PlayMoveOW->setEnabled(sides);
    const TOptionsValues v = Values();
    // setCurrentIndex does not emit activated, so PlayModeChosen is not triggered from here.
    CB_PlayModes->setCurrentIndex(MatchScheme(v));
    const qreal ratio = PictureRatio(this);
    QLabel* mice[KEY_ACTIONS] = {I_MouseRotCW, I_MouseRotCCW, I_MouseMoveOW};
    for (int a = 0; a < KEY_ACTIONS; ++a) {
        // A negative key clears the picture. Otherwise KeyChoices[key].button == 1 chooses which
        // of the two MousePicture variants is shown.
        if (v.keys[a] < 0)
            mice[a]->clear();
        else
            mice[a]->setPixmap(MousePicture(KeyChoices[v.keys[a]].button == 1, ratio));
    }
    I_MouseMoveOW->setEnabled(sides);
}

void TF_Options::SetSwatch(int colour)
{
    // woodColor_ is what Values reports. The swatch colour comes from ColorOf, which reads the
    // value as 0x00BBGGRR.
    woodColor_ = colour;
    const QColor c = ColorOf(colour);
    S_ViewWoodColor->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid #505560; }").arg(c.name()));
}

void TF_Options::RedrawPreview()
{
    // Skipped while loading, and before the constructor has created the target bitmap.
    if (loading_ || viewTarget_.width == 0)
        return;
    const TOptionsValues v = Values();
    S_ViewWoodColor->setVisible(v.wood == 1);
    // The fill is 0x00BBGGRR with three equal bytes, the same grey as the panel.
    BmpFillRect(viewTarget_, 0, 0, viewTarget_.width, viewTarget_.height,
                PREVIEW_GREY | (PREVIEW_GREY << 8) | (PREVIEW_GREY << 16));
    PreviewLooks(viewTarget_, viewMask_, viewPic_, v.woodColor, v.wood, v.emboss);
    I_ViewEmboss->setPixmap(QPixmap::fromImage(FromBmp(viewTarget_)));
}

void TF_Options::PickWoodColor()
{
    if (!OnPickWoodColor)
        return;
    // The callback repaints the swatch and the preview while a colour is being picked. If the pick
    // is cancelled, the colour from before is restored.
    const int before = woodColor_;
    int colour = woodColor_;
    const bool ok = OnPickWoodColor(colour, [this](int live) {
        SetSwatch(live);
        RedrawPreview();
    });
    SetSwatch(ok ? colour : before);
    RedrawPreview();
}

void TF_Options::FillLangList()
{
    // Blocked so that clearing and refilling the list does not call LangSelected with rows that do
    // not match LangList yet.
    LV_LangList->blockSignals(true);
    LV_LangList->clear();
    // Rescans the language folder; list rows are then built in LangList order, the order
    // LangSelected indexes by.
    ScanLanguages(g_.Lang, g_.Files.sLangDir);
    const QPixmap custom = CustomFlag(PictureRatio(this));
    for (const LANG_INFO& info : g_.Lang.LangList) {
        // Uses the local name, then the English name, then the file base.
        const std::string& name = !info.LocalName.empty() ? info.LocalName
                                  : !info.EngName.empty() ? info.EngName
                                                          : info.FileBase;
        // The flag stays as it is when its row is chosen.
        const QPixmap flag = FlagPixmap(FlagFilePath(g_.Files, LowerAscii(info.FileBase)), custom);
        QIcon icon(flag);
        icon.addPixmap(flag, QIcon::Selected);
        auto* item = new QListWidgetItem(icon, Q(name), LV_LangList);
        // The file base of each language is kept with its row.
        item->setData(Qt::UserRole, Q(info.FileBase));
    }
    LV_LangList->blockSignals(false);
}

void TF_Options::LangSelected()
{
    const int row = LV_LangList->currentRow();
    // The row is -1 when nothing is selected, and it is also checked against LangList's size.
    if (row < 0 || static_cast<size_t>(row) >= g_.Lang.LangList.size())
        return;
    const LANG_INFO& info = g_.Lang.LangList[static_cast<size_t>(row)];
    L_LangName->setText(Q(!info.LocalName.empty() ? info.LocalName
                          : !info.EngName.empty() ? info.EngName
                                                  : info.FileBase));
    L_LangAuthor->setText(Q(info.Author));
    sSelLang = info.FileBase;
    L_LangNoHelp->setText(Q(info.OnlyInterface));
    // The note shows only when no help file exists for this language.
    L_LangNoHelp->setVisible(!IsRegularFile(HelpFilePath(g_.Files, LowerAscii(info.FileBase))));
}

void TF_Options::Activate()
{
    FillLangList();
    // Starts from the current language. The row is matched ignoring ASCII case, and the last match
    // wins; with no match, row 0 is used.
    sSelLang = g_.Lang.sCurLang;
    int row = 0;
    for (size_t i = 0; i < g_.Lang.LangList.size(); ++i)
        if (LowerAscii(g_.Lang.LangList[i].FileBase) == LowerAscii(g_.Lang.sCurLang))
            row = static_cast<int>(i);
    if (LV_LangList->count() > 0) {
        // setCurrentRow emits no signal if the row is already current, so LangSelected is also
        // called directly.
        LV_LangList->setCurrentRow(row);
        LangSelected();
        LV_LangList->scrollToItem(LV_LangList->currentItem());
    }
    // These two are live game settings, so they are read again at each activation.
    CB_SoundPlay->setChecked(g_.bSoundPlay);
    CB_VisualShowJoin->setChecked(g_.bShowConj);
}

void TF_Options::showEvent(QShowEvent* event)
{
    // Redraws the preview and mouse pictures from the current values each time the dialog is
    // shown.
    QDialog::showEvent(event);
    RedrawPreview();
    PlayControlsChanged();
}

std::string TF_Options::HelpPage() const
{
    const int i = PC_Pages->currentIndex();
    // Any index outside the six pages gets the last page's help.
    return i >= 0 && i < 6 ? PAGE_HELP[i] : PAGE_HELP[5];
}

void TF_Options::ToggleTestPanel()
{
    // Flips visibility, then resizes the dialog to fit.
    P_Test->setVisible(P_Test->isHidden());
    adjustSize();
}

void TF_Options::keyPressEvent(QKeyEvent* event)
{
    // F1 is consumed here; other keys go to QDialog, so Escape still cancels and Enter presses the
    // default OK button.
    if (event->key() == Qt::Key_F1) {
        if (OnHelp)
            OnHelp(HelpPage());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TF_Options::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == P_Form && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        const auto both = Qt::ControlModifier | Qt::ShiftModifier;
        // Both Ctrl and Shift must be held; other modifiers do not matter. The press is consumed.
        if ((e->modifiers() & both) == both) {
            ToggleTestPanel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Options::OkClicked()
{
    // CheckOptions sets page to the tab of the problem, or leaves it at -1.
    int32_t page = -1;
    const TMessage problem = CheckOptions(g_.Files, Values(), &page);
    if (!problem.Empty()) {
        if (page >= 0)
            PC_Pages->setCurrentIndex(page);
        // The dialog stays open so the value can be corrected.
        ShowMessageBox(this, MessageText(g_.Lang, problem), problem.flags);
        return;
    }
    accept();
}

void TF_Options::Load()
{
    // Fills the widgets from the game's settings, then the language list and the live boxes, then
    // fits the dialog to its content.
    SetValues(LoadOptionsValues(g_));
    Activate();
    adjustSize();
}

bool TF_Options::Execute()
{
    // The guard on g_.bBusy covers loading, the modal run and applying.
    TBusyGuard busy(g_.bBusy);
    Load();
    const bool ok = exec() == QDialog::Accepted;
    // Applied only when accepted. Changes to the sound and show-joins boxes were already made and
    // stay even after Cancel.
    if (ok)
        ApplyOptions(g_, Values());
    return ok;
}
