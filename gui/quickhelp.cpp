#include "gui/quickhelp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "app/game.h"
#include "gui/hidpi.h"
#include "gui/icons.h"
#include "play/menu.h"
#include "ui/lang.h"

namespace {

// Skin columns of the toolbar buttons the window shows; they must match the
// toolbar's own table (a test compares them).
constexpr struct {
    int button;
    int column;
} SKIN_COLUMNS[] = {
    {BI_Open, 0}, {BI_Download, 2}, {BI_App, 18}, {BI_Win1, 5}, {BI_Win2, 6},
};

// The toolbar skin: 30-pixel columns, the normal look in the row at y 1.
constexpr int SKIN_PITCH = 30;
constexpr int SKIN_NORMAL_TOP = 1;
constexpr int BUTTON = 29;

// Fixed geometry of the form. Text labels start at TEXT_LEFT; pictures sit
// in the column between PIC_LEFT and TEXT_LEFT.
constexpr int FORM_W = 360;
constexpr int FRAME_MARGIN = 8;
constexpr int PIC_LEFT = 18;
constexpr int PIC_COLUMN = 60;
constexpr int TEXT_LEFT = 90;
constexpr int ROW_H = 32;
constexpr int MOUSE_W = MOUSE_PICTURE_W;
constexpr int MOUSE_H = MOUSE_PICTURE_H;
constexpr int WHEEL_W = 26;
constexpr int WHEEL_H = 40;
constexpr int FOOTER_H = 25;
constexpr int CLOSE_W = 80;
// Room the check box's indicator takes beside its caption.
constexpr int CHECK_INDICATOR_W = 18;

const QColor ACCENT(0x1E, 0x78, 0xD2);
const QColor OUTLINE(0x50, 0x55, 0x5C);

const char* const KEYCAP_STYLE =
    "QLabel { border: 1px solid #8a8f96; border-bottom: 2px solid #6b7077;"
    " border-radius: 4px; color: #202428; font-weight: bold;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dde1e6); }";

// The wheel and the way it turns.
QPixmap WheelPicture(bool up, qreal ratio)
{
    QPixmap pm = ClearPixmap(QSize(WHEEL_W, WHEEL_H), ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF wheel(3.5, 6.5, 10, 27);
    QLinearGradient fill(wheel.topLeft(), wheel.topRight());
    fill.setColorAt(0, QColor(0x9A, 0xA0, 0xA8));
    fill.setColorAt(0.5, QColor(0xE8, 0xEB, 0xEF));
    fill.setColorAt(1, QColor(0x80, 0x86, 0x8E));
    p.setPen(QPen(OUTLINE, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(wheel, 5, 5);
    p.setPen(QPen(QColor(0x6A, 0x70, 0x78), 1));
    for (qreal y = wheel.top() + 5; y < wheel.bottom() - 3; y += 4)
        p.drawLine(QPointF(wheel.left() + 2, y), QPointF(wheel.right() - 2, y));

    const qreal x = 20;
    const qreal tip = up ? 6 : WHEEL_H - 6;
    const qreal tail = up ? WHEEL_H - 8 : 8;
    const qreal dir = up ? 1 : -1;
    p.setPen(QPen(ACCENT, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, tail), QPointF(x, tip + dir * 4));
    QPainterPath head;
    head.moveTo(x, tip);
    head.lineTo(x - 4.5, tip + dir * 7);
    head.lineTo(x + 4.5, tip + dir * 7);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(head, ACCENT);
    return pm;
}

QLabel* TextLabel(QWidget* parent, const char* name, const char* text, const QRect& r)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    // Texts come from language files: never read them as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(r);
    return l;
}

QLabel* Picture(QWidget* parent, const char* name, const QRect& r)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(r);
    return l;
}

// A picture of width w centred in the picture column.
int ColumnLeft(int w)
{
    return PIC_LEFT + (PIC_COLUMN - w) / 2;
}

// The modifiers a play scheme names (0 none, 1 Shift, 2 Alt, 4 Ctrl): the
// text before a rotation row's wheel, with its English words, and the key's
// own name, which Qt's translations give in the player's language as they
// do in the menu's shortcuts.
struct TModifierText {
    int shift;
    const char* key;
    const char* english;
    const char* name;
};
constexpr TModifierText MODIFIER_TEXTS[] = {
    {SS_CTRL, "L_Ctrl", "+Ctrl or", "Ctrl"},
    {SS_ALT, "L_Alt", "+Alt or", "Alt"},
    {SS_SHIFT, "L_Shift", "+Shift or", "Shift"},
    {0, "L_Or", "or", ""},
};

const TModifierText& ModifierText(int shift)
{
    for (const TModifierText& m : MODIFIER_TEXTS)
        if (m.shift == shift)
            return m;
    return MODIFIER_TEXTS[0];
}

} // namespace

TQuickHelp::TQuickHelp(TGame& g, QWidget* keyTarget, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), g_(g), keyTarget_(keyTarget)
{
    setObjectName(QStringLiteral("TF_Help"));
    setWindowTitle(QStringLiteral("Quick Help"));
    BuildForm();
    LoadToolbarPictures();
    if (!g_.Lang.LangItems.empty())
        Translate();
    else
        LayoutQuickHelp();
}

int TQuickHelp::SkinColumn(int button)
{
    for (const auto& s : SKIN_COLUMNS)
        if (s.button == button)
            return s.column;
    return -1;
}

void TQuickHelp::BuildForm()
{
    P_Form = new QFrame(this);
    P_Form->setObjectName(QStringLiteral("P_Form"));
    P_Form->setGeometry(0, 0, FORM_W, 448);

    Shape1 = new QFrame(P_Form);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 1px solid #9aa0a8; }"));
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);

    const int textW = FORM_W - FRAME_MARGIN - 10 - TEXT_LEFT;
    int y = 14;
    L_Click = TextLabel(P_Form, "L_Click", "Click buttons", QRect(PIC_LEFT, y, textW + 72, 20));
    QFont bold = L_Click->font();
    bold.setBold(true);
    L_Click->setFont(bold);
    y += 24;

    L_F1 = new QLabel(QStringLiteral("F1"), P_Form);
    L_F1->setObjectName(QStringLiteral("L_F1"));
    L_F1->setAlignment(Qt::AlignCenter);
    L_F1->setStyleSheet(QString::fromLatin1(KEYCAP_STYLE));
    L_F1->setGeometry(ColumnLeft(BUTTON), y + (ROW_H - BUTTON) / 2, BUTTON, BUTTON);
    L_Contents = TextLabel(P_Form, "L_Contents", "To see the Help's contents",
                           QRect(TEXT_LEFT, y, textW, ROW_H));
    y += ROW_H + 4;

    const struct {
        QLabel** picture;
        const char* pictureName;
        QLabel** label;
        const char* labelName;
        const char* text;
    } rows[] = {
        {&I_Open, "I_Open", &L_Open, "L_Open", "To open a new jigsaw"},
        {&I_Download, "I_Download", &L_Download, "L_Download", "To download jigsaws"},
        {&I_Menu, "I_Menu", &L_Menu, "L_Menu", "To load game menu"},
    };
    for (const auto& r : rows) {
        *r.picture = Picture(P_Form, r.pictureName,
                             QRect(ColumnLeft(BUTTON), y + (ROW_H - BUTTON) / 2, BUTTON, BUTTON));
        *r.label = TextLabel(P_Form, r.labelName, r.text, QRect(TEXT_LEFT, y, textW, ROW_H));
        y += ROW_H + 4;
    }

    // Both side buttons and the space bar switch between the sides.
    const int sideTop = y + (ROW_H - BUTTON) / 2;
    I_Side1 = Picture(P_Form, "I_Side1", QRect(PIC_LEFT, sideTop, BUTTON, BUTTON));
    I_Side2 = Picture(P_Form, "I_Side2", QRect(PIC_LEFT + BUTTON + 2, sideTop, BUTTON, BUTTON));
    L_Spacebar = new QLabel(QStringLiteral("Spacebar"), P_Form);
    L_Spacebar->setObjectName(QStringLiteral("L_Spacebar"));
    L_Spacebar->setTextFormat(Qt::PlainText);
    L_Spacebar->setAlignment(Qt::AlignCenter);
    L_Spacebar->setStyleSheet(QString::fromLatin1(KEYCAP_STYLE));
    L_Spacebar->setGeometry(PIC_LEFT - 6, sideTop + BUTTON + 6, PIC_COLUMN + 12, 24);
    L_Switch = TextLabel(P_Form, "L_Switch", "To switch between windows",
                         QRect(TEXT_LEFT, sideTop, textW, BUTTON + 30));
    y = sideTop + BUTTON + 30 + 12;

    const int mouseRow = MOUSE_H + 4;
    I_MouseCW = Picture(P_Form, "I_MouseCW", QRect(ColumnLeft(MOUSE_W), y, MOUSE_W, MOUSE_H));
    I_MouseCW->setPixmap(MousePicture(true, PictureRatio(this)));
    L_Ctrl = TextLabel(P_Form, "L_Ctrl", "+Ctrl or", QRect(TEXT_LEFT, y, 60, MOUSE_H));
    L_Ctrl->setWordWrap(false);
    I_Wheel = Picture(P_Form, "I_Wheel",
                      QRect(TEXT_LEFT + 65, y + (MOUSE_H - WHEEL_H) / 2, WHEEL_W, WHEEL_H));
    I_Wheel->setPixmap(WheelPicture(false, PictureRatio(this)));
    L_RotateCW = TextLabel(P_Form, "L_RotateCW", "To rotate clockwise", QRect(0, y, 10, MOUSE_H));
    y += mouseRow;

    I_MouseCCW = Picture(P_Form, "I_MouseCCW", QRect(ColumnLeft(MOUSE_W), y, MOUSE_W, MOUSE_H));
    I_MouseCCW->setPixmap(MousePicture(false, PictureRatio(this)));
    L_Ctrl1 = TextLabel(P_Form, "L_Ctrl1", "+Ctrl or", QRect(TEXT_LEFT, y, 60, MOUSE_H));
    L_Ctrl1->setWordWrap(false);
    I_Wheel1 = Picture(P_Form, "I_Wheel1",
                       QRect(TEXT_LEFT + 65, y + (MOUSE_H - WHEEL_H) / 2, WHEEL_W, WHEEL_H));
    I_Wheel1->setPixmap(WheelPicture(true, PictureRatio(this)));
    L_RotateCCW =
        TextLabel(P_Form, "L_RotateCCW", "To rotate counterclockwise", QRect(0, y, 10, MOUSE_H));
    y += mouseRow;

    I_MouseMove = Picture(P_Form, "I_MouseMove", QRect(ColumnLeft(MOUSE_W), y, MOUSE_W, MOUSE_H));
    I_MouseMove->setPixmap(MousePicture(true, PictureRatio(this)));
    L_MoveOW = TextLabel(P_Form, "L_MoveOW", "To move a piece to other window",
                         QRect(TEXT_LEFT, y, textW, MOUSE_H));
    y += MOUSE_H + 8;

    Shape1->setGeometry(FRAME_MARGIN, FRAME_MARGIN, FORM_W - 2 * FRAME_MARGIN, y - FRAME_MARGIN);
    Shape1->lower();

    y += 10;
    CB_Show = new QCheckBox(QStringLiteral("Show this box at start"), P_Form);
    CB_Show->setObjectName(QStringLiteral("CB_Show"));
    CB_Show->setGeometry(FRAME_MARGIN, y, FORM_W - 2 * FRAME_MARGIN - CLOSE_W - 8, FOOTER_H);
    CB_Show->setChecked(g_.bQuickHelp);
    B_Close = new QPushButton(QStringLiteral("Close"), P_Form);
    B_Close->setObjectName(QStringLiteral("B_Close"));
    B_Close->setGeometry(FORM_W - FRAME_MARGIN - CLOSE_W, y, CLOSE_W, FOOTER_H);

    // The check box is itself the setting.
    connect(CB_Show, &QCheckBox::toggled, this, [this](bool on) { g_.bQuickHelp = on; });
    connect(B_Close, &QPushButton::clicked, this, &QWidget::hide);
    CB_Show->installEventFilter(this);
    B_Close->installEventFilter(this);
}

void TQuickHelp::LoadToolbarPictures()
{
    picturesRatio_ = PictureRatio(this);
    const QImage skin =
        LoadPicture(QString::fromStdString(g_.Files.sExeDir + "resources/toolbar.png"),
                    picturesRatio_)
            .convertToFormat(QImage::Format_RGB32);
    const struct {
        QLabel* picture;
        int button;
    } pictures[] = {
        {I_Open, BI_Open},  {I_Download, BI_Download}, {I_Menu, BI_App},
        {I_Side1, BI_Win1}, {I_Side2, BI_Win2},
    };
    for (const auto& p : pictures) {
        const QRect src(SKIN_PITCH * SkinColumn(p.button) + 1, SKIN_NORMAL_TOP, BUTTON, BUTTON);
        // A missing or too small skin leaves the picture empty.
        if (skin.isNull() || !QRectF(skin.rect()).contains(SheetRect(skin, src)))
            p.picture->clear();
        else
            p.picture->setPixmap(QPixmap::fromImage(SheetPart(skin, src)));
    }
}

void TQuickHelp::Translate()
{
    auto text = [this](const QWidget* w) {
        return QString::fromStdString(
            LangText(g_.Lang, LS_QUICK_HELP, w->objectName().toStdString()));
    };
    setWindowTitle(QString::fromStdString(LangText(g_.Lang, LS_QUICK_HELP, "FormCaption")));
    for (QLabel* l : {L_Click, L_Contents, L_Open, L_Download, L_Menu, L_RotateCW, L_RotateCCW,
                      L_Ctrl, L_MoveOW, L_Switch, L_Spacebar})
        l->setText(text(l));
    L_Ctrl1->setText(L_Ctrl->text());
    CB_Show->setText(text(CB_Show));
    B_Close->setText(QString::fromStdString(LangText(g_.Lang, LS_ALL, "B_Close")));
    FollowPlayScheme();
}

void TQuickHelp::FollowPlayScheme()
{
    const PLAY_SCHEME& s = g_.Play;
    auto modifier = [this](int shift) {
        const TModifierText& m = ModifierText(shift);
        return g_.Lang.LangItems.empty()
                   ? QString::fromUtf8(m.english)
                   : QString::fromStdString(LangText(g_.Lang, LS_QUICK_HELP, m.key));
    };
    // The mouse rows show the buttons and keys that do it in this game.
    I_MouseCW->setPixmap(MousePicture(s.RotCW_Button == 1, PictureRatio(this)));
    I_MouseCCW->setPixmap(MousePicture(s.RotCCW_Button == 1, PictureRatio(this)));
    I_MouseMove->setPixmap(MousePicture(s.MoveOW_Button == 1, PictureRatio(this)));
    L_Ctrl->setText(modifier(s.RotCW_Shift));
    L_Ctrl1->setText(modifier(s.RotCCW_Shift));
    QString move = g_.Lang.LangItems.empty()
                       ? QStringLiteral("To move a piece to other window")
                       : QString::fromStdString(LangText(g_.Lang, LS_QUICK_HELP, "L_MoveOW"));
    if (s.MoveOW_Shift != 0)
        move += QStringLiteral(" (+%1)").arg(
            QCoreApplication::translate("QShortcut", ModifierText(s.MoveOW_Shift).name));
    L_MoveOW->setText(move);
    // With one side there is no other one to switch or send to.
    for (QWidget* w : {static_cast<QWidget*>(I_Side1), static_cast<QWidget*>(I_Side2),
                       static_cast<QWidget*>(L_Spacebar), static_cast<QWidget*>(L_Switch),
                       static_cast<QWidget*>(I_MouseMove), static_cast<QWidget*>(L_MoveOW)})
        w->setEnabled(!s.bSingleWin);
    LayoutQuickHelp();
}

void TQuickHelp::LayoutQuickHelp()
{
    // "+Ctrl or" sizes itself to its text; the wheels and the rotation texts
    // follow the longer of the two rows' texts.
    for (QLabel* l : {L_Ctrl, L_Ctrl1})
        l->resize(l->sizeHint().width(), l->height());
    const int wheelLeft =
        std::max(L_Ctrl->x() + L_Ctrl->width(), L_Ctrl1->x() + L_Ctrl1->width()) + 5;
    I_Wheel->move(wheelLeft, I_Wheel->y());
    I_Wheel1->move(wheelLeft, I_Wheel1->y());
    const int rotateLeft = I_Wheel->x() + I_Wheel->width() + 18;
    const int rotateRight = Shape1->x() + Shape1->width() - 10;
    for (QLabel* l : {L_RotateCW, L_RotateCCW}) {
        l->setGeometry(rotateLeft, l->y(), std::max(0, rotateRight - rotateLeft), l->height());
        // A long translation in a large font takes a smaller size rather
        // than lose its last line: the rows around it keep their places.
        QFont f = font();
        l->setFont(f);
        while (l->heightForWidth(l->width()) > l->height() && f.pointSizeF() > 7) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            l->setFont(f);
        }
    }

    // The space bar's key is as wide as its name, centred under the side
    // buttons; the text beside it makes way for a wider key.
    const int keyW = std::max(PIC_COLUMN + 12, L_Spacebar->sizeHint().width());
    const int keyCentre = (I_Side1->x() + I_Side2->x() + I_Side2->width()) / 2;
    L_Spacebar->setGeometry(std::max(FRAME_MARGIN + 2, keyCentre - keyW / 2), L_Spacebar->y(), keyW,
                            L_Spacebar->height());
    const int switchLeft = std::max(TEXT_LEFT, L_Spacebar->x() + keyW + 6);
    L_Switch->setGeometry(switchLeft, L_Switch->y(), std::max(0, rotateRight - switchLeft),
                          L_Switch->height());

    const int captionW = QFontMetrics(CB_Show->font()).horizontalAdvance(CB_Show->text());
    const int space = B_Close->x() - CB_Show->x() - 16;
    if (space < captionW + CHECK_INDICATOR_W) {
        CB_Show->resize(P_Form->width() - 16, CB_Show->height());
        B_Close->move(B_Close->x(), CB_Show->y() + CB_Show->height() + 9);
    } else {
        CB_Show->resize(space, CB_Show->height());
        B_Close->move(B_Close->x(), CB_Show->y());
    }
    P_Form->resize(P_Form->width(), B_Close->y() + B_Close->height() + 9);
    setFixedSize(P_Form->size());
}

void TQuickHelp::PlaceBeside(const QRect& mainFrame)
{
    const QRect help = frameGeometry();
    move(mainFrame.left() + mainFrame.width() - help.width() - 10,
         (mainFrame.height() - help.height()) / 2 + mainFrame.top());
}

void TQuickHelp::Forward(QKeyEvent* event)
{
    if (!keyTarget_)
        return;
    const std::unique_ptr<QKeyEvent> copy(event->clone());
    QCoreApplication::sendEvent(keyTarget_, copy.get());
}

void TQuickHelp::keyPressEvent(QKeyEvent* event)
{
    // Escape is the window's Close key, not a key of the game.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    Forward(event);
}

void TQuickHelp::keyReleaseEvent(QKeyEvent* event)
{
    Forward(event);
}

bool TQuickHelp::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == CB_Show || watched == B_Close) && event->type() == QEvent::KeyRelease) {
        // The button acts on the release first (a space toggles the box),
        // then the game gets it too. The release stops here: a release the
        // button ignores would otherwise travel on to the form and reach
        // the game twice.
        auto* key = static_cast<QKeyEvent*>(event);
        watched->event(event);
        Forward(key);
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TQuickHelp::showEvent(QShowEvent* event)
{
    CB_Show->setChecked(g_.bQuickHelp);
    // Shown on a screen of another ratio than its pictures were made for.
    if (PictureRatio(this) != picturesRatio_) {
        LoadToolbarPictures();
        I_Wheel->setPixmap(WheelPicture(false, picturesRatio_));
        I_Wheel1->setPixmap(WheelPicture(true, picturesRatio_));
    }
    FollowPlayScheme();
    setFixedSize(P_Form->size());
    QWidget::showEvent(event);
}
