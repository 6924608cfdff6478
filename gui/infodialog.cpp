/*
 * Shows the current jigsaw's facts in a fixed-size modal dialog, and writes the machine report and
 * hands it to the desktop's opener. TInfoDialog builds its controls once in the constructor.
 * Translate sets the texts that only depend on the language. Fill copies the game's counts, style
 * names, file names, thumbnail and info text into the controls, and ShowInfo fills, centres and
 * runs the dialog while the game is marked busy. CreateReportCommand gathers the machine facts,
 * replaces the screen figures with the primary screen's, and writes the lines. OpenInViewer then
 * starts the opener without waiting, and a box appears later if no program took the file.
 */
#include "gui/infodialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "app/game.h"
#include "app/report.h"
#include "base/busy.h"
#include "base/errorkeys.h"
#include "base/text.h"
#include "platform/canvas.h"
#include "platform/sysinfo.h"
#include "platform/xdg.h"
#include "play/join.h"
#include "ui/lang.h"

namespace {

constexpr int THUMB_W = 256;
constexpr int THUMB_H = 192;
constexpr int MEMO_H = 150;
constexpr int PANEL_W = 240;
constexpr int MEMO_FONT_PX = 16;

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The object name also serves as the language key: Fill looks up each count label's format text by
// this name.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// A style's name, or nothing for a value no list knows (a damaged save).
std::string NameOf(const std::vector<std::string>& names, int index)
{
    // A negative index or one past the end gives an empty name rather than reading outside the
    // vector; for example, index 7 with two border names shows a blank label.
    return index >= 0 && static_cast<size_t>(index) < names.size()
               ? names[static_cast<size_t>(index)]
               : std::string();
}

// The desktop's opener for files. Its exit status tells whether a program
// took the file (0) or none could.
const char* const FILE_OPENER = "xdg-open";

// The report's news goes straight to a box over the window that asked for
// it, worded like every other message.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, QString text)
{
    // Each "$D" in a message becomes a line break before the text is shown.
    text.replace(QStringLiteral("$D"), QStringLiteral("\n"));
    // exec below runs a nested event loop, so the caller waits until the player presses OK.
    QMessageBox box(icon, QString::fromUtf8(PRODUCT_TITLE), QString(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // it names a file the player chose
    box.setText(text);
    box.exec();
}

void ShowError(TGame& g, QWidget* parent, const TMessage& message)
{
    // The message is worded in the game's current language.
    ShowBox(parent, QMessageBox::Critical, Q(MessageText(g.Lang, message)));
}

// Hands the report to the desktop's opener. Its answer comes when it ends,
// which may be only once the viewer it started is closed; when no program
// could take the file, the player learns where the report is.
void OpenInViewer(TGame& g, QWidget* parent, const std::string& path)
{
    // The text is worded now and captured by value, so the callbacks never touch g after this
    // function returns.
    const QString noViewer = Q(MessageText(g.Lang, ErrorMessage(MS_CantOpenReport, path)));
    // The opener is parented to the application, not the dialog, so it outlives the window that
    // asked; each handler below deletes it with deleteLater.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setObjectName(QStringLiteral("ReportOpener"));
    opener->setProgram(QString::fromLatin1(FILE_OPENER));
    opener->setArguments({Q(path)});
    // The opener's output and error text are discarded.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // The QPointer turns null if the parent is destroyed. owned tells "there was never a parent",
    // where the box is shown without one, apart from "the parent is gone", where no box is shown.
    const QPointer<QWidget> owner(parent);
    const bool owned = parent != nullptr;
    auto tell = [owner, owned, noViewer] {
        // Not while the program ends, nor over a window that is gone.
        if (!QCoreApplication::closingDown() && (owner || !owned))
            ShowBox(owner, QMessageBox::Warning, noViewer);
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, tell](QProcess::ProcessError error) {
                         // For FailedToStart no finished signal follows, so this is the only place
                         // such an opener is released and reported.
                         if (error != QProcess::FailedToStart)
                             return; // a crash ends in finished as well
                         opener->deleteLater();
                         tell();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, tell](int status, QProcess::ExitStatus how) {
                         opener->deleteLater();
                         // Any crash or non-zero exit status counts as "no program took the file";
                         // only a normal exit with status 0 stays silent.
                         if (how != QProcess::NormalExit || status != 0)
                             tell();
                     });
    // start returns at once, and the result arrives later through the two connections above.
    opener->start();
}

} // namespace

// BuildForm must come first because Translate writes into the controls it creates.
TInfoDialog::TInfoDialog(TGame& game, QWidget* parent) : QDialog(parent), g(game)
{
    setObjectName("TF_Info");
    BuildForm();
    Translate();
}

void TInfoDialog::BuildForm()
{
    // Only a title and a close button; the window has no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    P_Form = new QFrame(this);
    P_Form->setObjectName("P_Form");
    auto* formLayout = new QVBoxLayout(P_Form);
    formLayout->setContentsMargins(10, 10, 10, 10);
    formLayout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    formLayout->addLayout(top);

    P_Thumb = new QFrame(P_Form);
    P_Thumb->setObjectName("P_Thumb");
    P_Thumb->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* thumbLayout = new QVBoxLayout(P_Thumb);
    thumbLayout->setContentsMargins(6, 6, 6, 6);
    thumbLayout->setSpacing(6);
    I_ShowThumb = MakeLabel(P_Thumb, "I_ShowThumb", QString());
    I_ShowThumb->setFixedSize(THUMB_W, THUMB_H);
    I_ShowThumb->setAlignment(Qt::AlignCenter);
    thumbLayout->addWidget(I_ShowThumb);
    M_Info = new QPlainTextEdit(P_Thumb);
    M_Info->setObjectName("M_Info");
    M_Info->setReadOnly(true);
    // The vertical bar is always shown, so the memo's text width stays the same whatever the
    // length of the info text.
    M_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M_Info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    M_Info->setFixedSize(THUMB_W, MEMO_H);
    // The family comes from CanvasFontFamily, with "Arial" as the requested name.
    QFont memoFont(QString::fromStdString(CanvasFontFamily("Arial")));
    memoFont.setPixelSize(MEMO_FONT_PX);
    M_Info->setFont(memoFont);
    // The filter lets Return, Enter and Escape close the dialog even while the memo has focus (see
    // eventFilter).
    M_Info->installEventFilter(this);
    thumbLayout->addWidget(M_Info);
    top->addWidget(P_Thumb);

    P_Panel = new QFrame(P_Form);
    P_Panel->setObjectName("P_Panel");
    P_Panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    P_Panel->setFixedWidth(PANEL_W);
    auto* panel = new QVBoxLayout(P_Panel);
    panel->setContentsMargins(12, 12, 12, 12);
    panel->setSpacing(4);
    // These English texts are placeholders; Translate and Fill replace them.
    L_JigCap = MakeLabel(P_Panel, "L_JigCap", "Jigsaw");
    QFont bold = L_JigCap->font();
    bold.setBold(true);
    L_JigCap->setFont(bold);
    L_Jig = MakeLabel(P_Panel, "L_Jig", QString());
    L_Jig1 = MakeLabel(P_Panel, "L_Jig1", QString());
    L_PieceNum = MakeLabel(P_Panel, "L_PieceNum", "Pieces");
    l_UnsolvedNum = MakeLabel(P_Panel, "l_UnsolvedNum", "Unsolved Pieces");
    L_SolvedPercent = MakeLabel(P_Panel, "L_SolvedPercent", "Solved Percent");
    L_Shapes = MakeLabel(P_Panel, "L_Shapes", "Shapes");
    L_Borders = MakeLabel(P_Panel, "L_Borders", "Border");
    L_Rotation = MakeLabel(P_Panel, "L_Rotation", "Rotation");
    // Jigsaw and file names are shown as plain text, so a name that looks like markup appears
    // literally.
    for (QLabel* l : {L_Jig, L_Jig1})
        l->setTextFormat(Qt::PlainText);
    panel->addWidget(L_JigCap);
    panel->addWidget(L_Jig);
    panel->addWidget(L_Jig1);
    panel->addSpacing(14);
    panel->addWidget(L_PieceNum);
    panel->addWidget(l_UnsolvedNum);
    panel->addWidget(L_SolvedPercent);
    panel->addSpacing(14);
    panel->addWidget(L_Shapes);
    panel->addWidget(L_Borders);
    panel->addWidget(L_Rotation);
    panel->addStretch(1);
    top->addWidget(P_Panel);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    B_Ok = new QPushButton("OK", P_Form);
    B_Ok->setObjectName("B_Ok");
    B_Ok->setDefault(true);
    B_Ok->setMinimumWidth(90);
    connect(B_Ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(B_Ok);
    bottom->addStretch(1);
    formLayout->addLayout(bottom);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(P_Form);
    // The client takes the panel's size once; the dialog is not resizable.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void TInfoDialog::Translate()
{
    const LANG_P& lang = g.Lang;
    // Only these four texts are set here. The count labels get their format text at each Fill,
    // because their values change.
    setWindowTitle(Q(LangText(lang, LS_INFO, "FormCaption")));
    L_JigCap->setText(Q(LangText(lang, LS_INFO, "L_JigCap")));
    L_Rotation->setText(Q(LangText(lang, LS_INFO, "L_Rotation")));
    B_Ok->setText(Q(LangText(lang, LS_ALL, "B_Ok")));
}

void TInfoDialog::SetElided(QLabel* label, const QString& text)
{
    // File names may be long and without spaces; the panel keeps its width.
    const int room = PANEL_W - 30;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    label->setText(shown);
    // The tooltip carries the full name only when it was shortened; otherwise it is cleared.
    label->setToolTip(shown == text ? QString() : text);
}

void TInfoDialog::Fill(const std::vector<std::string>& shapeNames,
                       const std::vector<std::string>& borderNames)
{
    const LANG_P& lang = g.Lang;
    const JIG_P& p = g.CurJigP;
    // The counts start at -1 before SolvedFigures fills them.
    int32_t unsolved = -1, percent = -1;
    SolvedFigures(g, unsolved, percent);
    auto formatted = [&](QLabel* label, int32_t value) {
        // For L_PieceNum the key is "L_PieceNum" in section LS_INFO, and the value is its only
        // argument.
        const std::string fmt = LangText(lang, LS_INFO, label->objectName().toStdString());
        label->setText(Q(LangFormat(fmt, {std::to_string(value)})));
    };
    formatted(L_PieceNum, p.TotalTileNum);
    formatted(L_SolvedPercent, percent);
    formatted(l_UnsolvedNum, unsolved);

    // The rotation label is greyed when rotation is off.
    L_Rotation->setEnabled(p.Rotate != 0);
    L_Shapes->setText(Q(NameOf(shapeNames, p.ShapeStyle)));
    L_Borders->setText(Q(NameOf(borderNames, p.BorderStyle)));
    // The border label is enabled only for border style 1.
    L_Borders->setEnabled(p.BorderStyle == 1);

    const FILE_NAMES& f = g.Files;
    // When sSolve is set, its file name is on the first line and the jigsaw's name in parentheses
    // on the second. Otherwise the jigsaw name stands alone and the second line is hidden.
    if (!f.sSolve.empty()) {
        SetElided(L_Jig, Q(FileNameOf(f.sSolve)));
        SetElided(L_Jig1, Q("(" + f.sJigName + ")"));
        L_Jig1->setVisible(true);
    } else {
        SetElided(L_Jig, Q(f.sJigName));
        L_Jig1->setVisible(false);
    }

    // The game's own copies of the thumbnail and the info text.
    QImage thumb = QImageFromBmp(g.StoreThumb);
    // A thumbnail that cannot be made clears the previous jigsaw's picture instead of leaving it.
    if (thumb.isNull()) {
        I_ShowThumb->clear();
    } else {
        // Only larger pictures are shrunk, keeping their shape: 512 x 256 becomes 256 x 128, while
        // a 200 x 150 picture is shown as it is.
        if (thumb.width() > THUMB_W || thumb.height() > THUMB_H)
            thumb = thumb.scaled(THUMB_W, THUMB_H, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        I_ShowThumb->setPixmap(QPixmap::fromImage(thumb));
    }
    QString info = Q(g.InfoText);
    // "\r\n" is replaced before the lone '\r', so a Windows line ending gives one line break, not
    // two.
    info.replace("\r\n", "\n");
    info.replace('\r', '\n');
    M_Info->setPlainText(info);
}

void TInfoDialog::ShowInfo(const std::vector<std::string>& shapeNames,
                           const std::vector<std::string>& borderNames)
{
    // Released however the modal loop ends.
    TBusyGuard busy(g.bBusy);
    Fill(shapeNames, borderNames);
    // adjustSize first, so rect() holds the filled dialog's size when it is centred.
    adjustSize();
    // The dialog's own screen is used, falling back to the primary screen; with neither, the
    // dialog keeps its position.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // exec blocks until the dialog closes, and the busy guard releases g.bBusy when this function
    // returns.
    exec();
}

bool TInfoDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the memo are handled here; all other events go on to QDialog.
    if (watched == M_Info && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TInfoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // OK takes focus at every showing, so Enter presses it.
    B_Ok->setFocus(Qt::ActiveWindowFocusReason);
}

bool CreateReportCommand(TGame& g, QWidget* parent, bool openViewer)
{
    const std::string& path = g.Files.sReportFile;
    // The gathered facts come first, and their screen fields are then overwritten from the primary
    // screen when there is one.
    TMachineFacts m =
        GatherMachineFacts(QCoreApplication::applicationFilePath().toStdString(), HomeDir());
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        // Device pixels, as the display reports them.
        const double ratio = s->devicePixelRatio();
        // The logical size times the ratio gives device pixels; 1920 x 1080 at ratio 1.5 gives
        // 2880 x 1620.
        m.ScreenW = static_cast<int32_t>(std::lround(s->size().width() * ratio));
        m.ScreenH = static_cast<int32_t>(std::lround(s->size().height() * ratio));
        m.BitsPerPixel = s->depth();
        m.Planes = 1;
    }
    const std::vector<std::string> lines = ReportLines(g, m);
    TMessage error;
    // When the write fails, the error is shown and no viewer is started.
    if (!WriteReport(path, lines, error)) {
        ShowError(g, parent, error);
        return false;
    }
    // true is returned as soon as the write succeeds; whether a viewer took the file is learned
    // only later, in OpenInViewer's box.
    if (openViewer)
        OpenInViewer(g, parent, path);
    return true;
}
