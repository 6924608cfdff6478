#include "gui/about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/game.h"
#include "base/types.h"
#include "gui/hidpi.h"
#include "ui/lang.h"

namespace {

constexpr int PICTURE_W = 480;
constexpr int PICTURE_H = 300;
constexpr int LINE_W = 260;
constexpr int LINE_H = 20;
constexpr int FIRST_LINE_TOP = 148;
constexpr int LINE_PITCH = 22;

constexpr int GRID_COLS = 6;
constexpr int GRID_ROWS = 4;

// One piece edge from a to b with a knob bulging along n (a unit vector, or
// zero for a straight edge). The knob is symmetric, so an edge drawn from b
// to a is the same curve: neighbouring pieces share it exactly.
void AddEdge(QPainterPath& path, QPointF a, QPointF b, QPointF n)
{
    const QPointF u = b - a;
    const qreal len = std::hypot(u.x(), u.y());
    const QPointF v = n * len;
    auto at = [&](qreal s, qreal t) { return a + u * s + v * t; };
    if (n.isNull()) {
        path.lineTo(b);
        return;
    }
    path.lineTo(at(0.38, 0));
    path.cubicTo(at(0.42, 0), at(0.44, 0.06), at(0.40, 0.12));
    path.cubicTo(at(0.34, 0.24), at(0.44, 0.30), at(0.50, 0.30));
    path.cubicTo(at(0.56, 0.30), at(0.66, 0.24), at(0.60, 0.12));
    path.cubicTo(at(0.56, 0.06), at(0.58, 0), at(0.62, 0));
    path.lineTo(b);
}

// Which way the knob of an inner edge points: a fixed pattern, so the
// picture is the same at every start.
int KnobSign(int col, int row, int salt)
{
    return ((col * 7 + row * 3 + salt) % 5) < 2 ? -1 : 1;
}

struct TGrid {
    qreal cellW, cellH;
    // Knob direction of the vertical edge right of (col, row) and of the
    // horizontal edge below it.
    QPointF Right(int col, int row) const
    {
        return col < GRID_COLS - 1 ? QPointF(KnobSign(col, row, 1), 0) : QPointF();
    }
    QPointF Below(int col, int row) const
    {
        return row < GRID_ROWS - 1 ? QPointF(0, KnobSign(col, row, 2)) : QPointF();
    }
    QPainterPath Piece(int col, int row) const
    {
        const QPointF tl(col * cellW, row * cellH);
        const QPointF tr = tl + QPointF(cellW, 0);
        const QPointF br = tl + QPointF(cellW, cellH);
        const QPointF bl = tl + QPointF(0, cellH);
        QPainterPath p(tl);
        AddEdge(p, tl, tr, row > 0 ? Below(col, row - 1) : QPointF());
        AddEdge(p, tr, br, Right(col, row));
        AddEdge(p, br, bl, Below(col, row));
        AddEdge(p, bl, tl, col > 0 ? Right(col - 1, row) : QPointF());
        p.closeSubpath();
        return p;
    }
};

QFont BoldFont(const QFont& base, int pixelSize)
{
    QFont f = base;
    f.setBold(true);
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    return f;
}

// Where the text lines go: the design's box, wider for a longer text and
// higher for a taller font than it was drawn for (a large desktop font),
// but never out of the picture.
QRect LinesRect(const QFontMetrics& fm, const QStringList& texts)
{
    int w = LINE_W;
    for (const QString& t : texts)
        w = std::max(w, fm.horizontalAdvance(t) + 4);
    w = std::min(w, PICTURE_W - 24);
    const int h = std::max(LINE_H, fm.height());
    const int pitch = std::max(LINE_PITCH, h + 2);
    return QRect((PICTURE_W - w) / 2, FIRST_LINE_TOP, w, 4 * pitch + h);
}

} // namespace

QPixmap TAboutForm::BackgroundPicture(int width, int height, qreal ratio, const QRect& lines)
{
    return DrawnPixmap(QSize(width, height), ratio,
                       [&](QPainter& p) { PaintBackground(p, width, height, lines); });
}

void TAboutForm::PaintBackground(QPainter& p, int width, int height, QRect lines)
{
    if (lines.isNull())
        lines = QRect((width - LINE_W) / 2, FIRST_LINE_TOP, LINE_W, 4 * LINE_PITCH + LINE_H);
    const QRect pm(0, 0, width, height);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0xD6, 0xE7, 0xF5));
    sky.setColorAt(0.55, QColor(0xEE, 0xF3, 0xF6));
    sky.setColorAt(1, QColor(0xFA, 0xF1, 0xE2));
    p.fillRect(pm, sky);
    QRadialGradient glow(width / 2.0, height * 0.35, width * 0.55);
    glow.setColorAt(0, QColor(255, 255, 255, 120));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm, glow);

    // A whole puzzle laid over the picture, barely there, with a few pieces
    // tinted as if just placed.
    const TGrid grid{width / qreal(GRID_COLS), height / qreal(GRID_ROWS)};
    const struct {
        int col, row;
        QColor tint;
    } tinted[] = {
        {0, 0, QColor(0x3C, 0x7D, 0xC4, 46)}, {1, 0, QColor(0x3C, 0x7D, 0xC4, 26)},
        {5, 3, QColor(0xE0, 0x8A, 0x2E, 46)}, {4, 3, QColor(0xE0, 0x8A, 0x2E, 26)},
        {5, 0, QColor(0x4C, 0xA8, 0x7A, 34)},
    };
    for (const auto& t : tinted)
        p.fillPath(grid.Piece(t.col, t.row), t.tint);
    QPainterPath edges;
    for (int row = 0; row < GRID_ROWS; ++row) {
        for (int col = 0; col < GRID_COLS; ++col) {
            const QPointF tl(col * grid.cellW, row * grid.cellH);
            if (col < GRID_COLS - 1) {
                edges.moveTo(tl + QPointF(grid.cellW, 0));
                AddEdge(edges, tl + QPointF(grid.cellW, 0), tl + QPointF(grid.cellW, grid.cellH),
                        grid.Right(col, row));
            }
            if (row < GRID_ROWS - 1) {
                edges.moveTo(tl + QPointF(0, grid.cellH));
                AddEdge(edges, tl + QPointF(0, grid.cellH), tl + QPointF(grid.cellW, grid.cellH),
                        grid.Below(col, row));
            }
        }
    }
    // A light line with a darker one beside it reads as a shallow cut.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x40, 0x55, 0x70, 34), 1.4));
    p.drawPath(edges.translated(0.8, 0.8));
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.4));
    p.drawPath(edges);

    // The title, as large as fits.
    const QString title = QString::fromUtf8(PRODUCT_TITLE);
    QFont font = BoldFont(p.font(), 36);
    while (font.pixelSize() > 12 && QFontMetrics(font).horizontalAdvance(title) > width - 48)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    const QRect titleRect(0, height * 14 / 100, width, font.pixelSize() * 2);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(titleRect.translated(1, 2), Qt::AlignCenter, title);
    p.setPen(QColor(0x1C, 0x36, 0x5A));
    p.drawText(titleRect, Qt::AlignCenter, title);

    // A quiet panel under the text lines keeps them readable over the cuts.
    const QRectF panel = QRectF(lines).adjusted(-20, -8, 20, 8);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.setBrush(QColor(255, 255, 255, 95));
    p.drawRoundedRect(panel, 10, 10);
}

TAboutForm::TAboutForm(const TGame& g, bool splash, QWidget* parent)
    : QDialog(parent), splash_(splash)
{
    setObjectName(QStringLiteral("TF_AboutVelorHolvane"));
    if (splash_) {
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setWindowTitle(QString::fromUtf8(PRODUCT_TITLE));
    } else {
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        setWindowTitle(QString::fromStdString(LangText(g.Lang, LS_ABOUT, "FormCaption")));
    }

    const QString texts[] = {QStringLiteral("Version ") + QStringLiteral(VELOR_VERSION),
                             QStringLiteral("The Velor Jigsaw Holvane team"),
                             QStringLiteral(VELOR_HOME_URL), QStringLiteral(VELOR_CONTACT),
                             QStringLiteral(VELOR_RELEASE_DATE)};
    lines_ = LinesRect(QFontMetrics(BoldFont(font(), 0)),
                       QStringList(std::begin(texts), std::end(texts)));

    I_Bkg = new QLabel(this);
    I_Bkg->setObjectName(QStringLiteral("I_Bkg"));
    ratio_ = PictureRatio(this);
    I_Bkg->setPixmap(BackgroundPicture(PICTURE_W, PICTURE_H, ratio_, lines_));
    I_Bkg->setGeometry(0, 0, PICTURE_W, PICTURE_H);
    I_Bkg->installEventFilter(this);

    const int pitch = (lines_.height() - LineHeight()) / 4;
    QLabel** pairs[][2] = {{&L_Version, &L_VersionShadow},
                           {&L_Author, &L_AuthorShadow},
                           {&L_Home, &L_HomeShadow},
                           {&L_Email, &L_EmailShadow},
                           {&L_Date, &L_DateShadow}};
    const char* names[] = {"L_Version", "L_Author", "L_Home", "L_Email", "L_Date"};
    for (int i = 0; i < 5; ++i)
        *pairs[i][0] = LabelPair(names[i], texts[i], lines_.top() + i * pitch, pairs[i][1]);

    // The frame only shows where no window border does.
    B_Frame = new QFrame(this);
    B_Frame->setObjectName(QStringLiteral("B_Frame"));
    B_Frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    B_Frame->setStyleSheet(QStringLiteral("QFrame#B_Frame { border: 1px solid #2a3f5c; }"));
    B_Frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    B_Frame->setGeometry(0, 0, PICTURE_W, PICTURE_H);
    B_Frame->setVisible(splash_);

    setFixedSize(I_Bkg->size());
    if (splash_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

QLabel* TAboutForm::LabelPair(const char* name, const QString& text, int top, QLabel** shadow)
{
    const QFont font = BoldFont(this->font(), 0);
    const int left = lines_.left();
    auto make = [&](const QString& objectName, const QColor& colour, int dx) {
        auto* l = new QLabel(text, this);
        l->setObjectName(objectName);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(font);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
        l->setGeometry(left + dx, top + dx, lines_.width(), LineHeight());
        l->installEventFilter(this);
        return l;
    };
    // The shadow first, so the black text lies on top of it.
    *shadow = make(QString::fromLatin1(name) + QStringLiteral("Shadow"), Qt::white, 1);
    return make(QString::fromLatin1(name), Qt::black, 0);
}

void TAboutForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

int TAboutForm::LineHeight() const
{
    return std::max(LINE_H, QFontMetrics(BoldFont(font(), 0)).height());
}

void TAboutForm::showEvent(QShowEvent* event)
{
    setFixedSize(I_Bkg->size());
    // Shown on a screen of another ratio than it was made for.
    if (PictureRatio(this) != ratio_) {
        ratio_ = PictureRatio(this);
        I_Bkg->setPixmap(BackgroundPicture(PICTURE_W, PICTURE_H, ratio_, lines_));
    }
    QDialog::showEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A click is a left press and release over the same picture or label;
    // only the dialog closes on it, so the splash cannot be clicked away.
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
        widget && widget->rect().contains(mouse->position().toPoint()) && !splash_)
        accept();
    return true;
}
