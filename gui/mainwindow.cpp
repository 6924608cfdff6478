/*
 * Connects the game core to a Qt main window: the constructor sets up paths, settings, menus, the
 * toolbar, the field widget and the dialogs, and registers itself as g_.FrontEnd so the core calls
 * back through methods such as ShowMsg, ProgressShow, Sleep and the dialog openers. Toolbar clicks
 * and menu actions both go through Run, which checks the menu item's enabled state before
 * RunCommand. Screen, resize and full-screen changes all end in FieldResized, which does nothing
 * until AfterShow sets bMainReady. The flags bBusy and bProgress are shared with the core and
 * block input and closing while long work runs.
 */
#include "gui/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSoundEffect>
#include <QStyle>
#include <QThread>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <filesystem>

#include "app/filecmds.h"
#include "app/game.h"
#include "app/gamecmds.h"
#include "app/newgame.h"
#include "app/paths.h"
#include "base/busy.h"
#include "files/savegame.h"
#include "files/settings.h"
#include "gui/about.h"
#include "gui/colorpicker.h"
#include "gui/credits.h"
#include "gui/dirview.h"
#include "gui/download.h"
#include "gui/fieldwidget.h"
#include "gui/helpviewer.h"
#include "gui/infodialog.h"
#include "gui/msgbox.h"
#include "gui/options.h"
#include "gui/quickhelp.h"
#include "gui/toolbar.h"
#include "play/background.h"
#include "play/commands.h"
#include "play/draw.h"
#include "play/field.h"
#include "play/menu.h"
#include "play/mouse.h"
#include "play/win.h"
#include "ui/lang.h"

namespace {

// The progress panel's least size; Start may widen it for a long caption but never narrows it
// below PROGRESS_W.
constexpr int PROGRESS_W = 420;
constexpr int PROGRESS_H = 100;
// The product's page on the maker's site.
constexpr const char* PRODUCT_PAGE = "velor-holvane.htm";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string Text(const TGame& g, const char* section, const char* key)
{
    return LangText(g.Lang, section, key);
}

// Time as fractional days since the clock's epoch, e.g. 43200 seconds gives 0.5; AutoSaveTick
// receives it on every timer tick.
double NowDays()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

// The modal "solved" dialog: Save is the default button and accepts, Cancel rejects;
// ShowFinishDialog returns true only for Save.
class TFinishDialog : public QDialog {
  public:
    TFinishDialog(const TGame& g, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("TF_Finish"));
        setWindowTitle(Q(Text(g, "Finish", "FormCaption")));
        auto* layout = new QVBoxLayout(this);
        auto* congrats = new QLabel(Q(Text(g, "Finish", "L_Congratulations")));
        QFont f = congrats->font();
        f.setPixelSize(19);
        f.setBold(true);
        congrats->setFont(f);
        congrats->setStyleSheet(QStringLiteral("color: #1f4fbf"));
        auto* solved = new QLabel(Q(Text(g, "Finish", "L_Solved")));
        auto* ask = new QLabel(Q(Text(g, "Finish", "L_AskForSave")));
        ask->setWordWrap(true);
        for (QLabel* l : {congrats, solved, ask}) {
            l->setAlignment(Qt::AlignCenter);
            layout->addWidget(l);
        }
        auto* buttons = new QHBoxLayout;
        auto* save = new QPushButton(Q(Text(g, "Finish", "B_Save")));
        auto* cancel = new QPushButton(Q(Text(g, "All", "B_Cancel")));
        save->setDefault(true);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addStretch();
        buttons->addWidget(save);
        buttons->addWidget(cancel);
        buttons->addStretch();
        layout->addLayout(buttons);
    }
};

} // namespace

// Maps Qt key codes to the core's key codes: letters and digits to their ASCII upper-case
// characters (Qt::Key_C gives 'C'), Space to KEY_SPACE, F1..F12 to KEY_F1 onward (F3 gives KEY_F1
// + 2). Every other key gives 0.
int CoreKey(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey == Qt::Key_Space)
        return KEY_SPACE;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return KEY_F1 + (qtKey - Qt::Key_F1);
    return 0;
}

// ---------------------------------------------------------------- progress

TProgressPanel::TProgressPanel(QWidget* parent, const QImage& skin) : QWidget(parent), skin_(skin)
{
    setFixedSize(PROGRESS_W, PROGRESS_H);
    hide();
}

void TProgressPanel::Start(const QString& caption)
{
    caption_ = caption;
    // A longer caption (another language) widens the panel; the bar follows.
    const int margins = width() - CaptionRect().width();
    // margins is the panel's width outside the caption area, kept when widening: the new width is
    // the caption's advance plus those margins, or PROGRESS_W if that is larger.
    setFixedWidth(std::max(PROGRESS_W, fontMetrics().horizontalAdvance(caption) + margins));
    pos_ = 0;
    update();
}

void TProgressPanel::Set(int pos, int max)
{
    pos_ = pos;
    // Clamped to at least 1 so the fill width pos_ * barW / max_ in paintEvent never divides by
    // zero.
    max_ = std::max(max, 1);
    update();
}

void TProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    if (skin_.isNull()) {
        p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    } else {
        // The skinned frame is a left cap at x 308, a middle tile at x 318 repeated every 10
        // pixels (the last one cut to fit before the right cap) and a right cap at x 328, each 100
        // pixels high.
        p.drawImage(QPoint(0, 0), skin_, QRect(308, 1, 10, 100));
        for (int x = 10; x < w - 10; x += 10)
            p.drawImage(QPoint(x, 0), skin_, QRect(318, 1, std::min(10, w - 10 - x), 100));
        p.drawImage(QPoint(w - 10, 0), skin_, QRect(328, 1, 10, 100));
    }
    // The bar: empty strips, then the full strips up to the position.
    const int barW = w - 70;
    // Draws one bar row clipped to upTo pixels, so the same full-width tiling serves both the
    // empty and the filled bar. Without a skin it fills flat colours, with row 1 drawn blue.
    auto bar = [&](int row, int upTo) {
        if (skin_.isNull()) {
            p.fillRect(QRect(35, 56, upTo, 20), row == 1 ? QColor(0x3A, 0x7B, 0xD5) : Qt::white);
            return;
        }
        p.save();
        p.setClipRect(QRect(35, 56, upTo, 20));
        p.drawImage(QPoint(35, 56), skin_, QRect(340, row, 10, 20));
        for (int x = 10; x < barW - 10; x += 10)
            p.drawImage(QPoint(35 + x, 56), skin_, QRect(350, row, 10, 20));
        p.drawImage(QPoint(35 + barW - 10, 56), skin_, QRect(360, row, 10, 20));
        p.restore();
    };
    bar(22, barW);
    // The filled part is proportional: with the 420-pixel panel barW is 350, so pos 3 of max 10
    // fills 105 pixels.
    bar(1, pos_ * barW / max_);
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawText(CaptionRect(), Qt::AlignCenter, caption_);
}

// ---------------------------------------------------------------- main window

TMainWindow::TMainWindow(TGame& g, const std::string& dataDir) : g_(g)
{
    // Registered before anything else so core functions called below can reach the front end;
    // bBusy starts cleared.
    g_.FrontEnd = this;
    g_.bBusy = false;
    setWindowTitle(QString::fromUtf8(PRODUCT_TITLE));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(640, 480);

    // Paths must be known before the settings, menus, windows and background buttons are loaded
    // from them.
    SetupPaths(g_, dataDir.empty() ? ExecutableDataDir() : dataDir);
    g_.Rnd.SeedFromClock();
    LoadSettings(g_);
    MenuInit(g_);
    WinInitAll(g_);
    UpdateRecentItems(g_);
    LoadBkgButtons(g_);

    toolbar_ = new TToolbar(g_, this);
    toolbar_->LoadSkins(Q(g_.Files.sExeDir + "resources/"));
    field_ = new TFieldWidget(g_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(field_, 1);
    progress_ = new TProgressPanel(
        this,
        QImage(Q(g_.Files.sExeDir + "resources/4.png")).convertToFormat(QImage::Format_ARGB32));
    menu_ = new QMenu(this);

    // The field's bitmaps are screen-sized; a larger screen later makes them
    // anew (WorkAreaChanged).
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the sizes fall back to 1920 x 1080, with 1040 of it as work area.
    const QSize screenSize = screen ? screen->size() : QSize(1920, 1080);
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1040);
    ReadWorkArea();
    // The field's viewport height leaves out the toolbar, which is laid out above the field in the
    // same column.
    FieldSetup(g_, screenSize.width(), screenSize.height(), work.width(),
               work.height() - TOOLBAR_HEIGHT);
    field_->SyncImage();
    // The geometry the window has when it is not maximised (the program
    // shows it maximised, over the whole work area).
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, work.size() * 9 / 10, work));

    connect(toolbar_, &TToolbar::Clicked, this, &TMainWindow::Run);
    connect(field_, &TFieldWidget::FieldResized, this, &TMainWindow::FieldResized);
    connect(&autoSave_, &QTimer::timeout, this, &TMainWindow::AutoSaveTimer);
    // The timer is only configured here; it starts once a jigsaw has been loaded (OpenAtStart,
    // MenuCommand).
    autoSave_.setInterval(5000);

    dirView_ = new TDirView(g_, this);
    quickHelp_ = new TQuickHelp(g_, this, this);
    info_ = new TInfoDialog(g_, this);
    dirView_->OnHelp = [this](const std::string& page) { ShowHelpTopic(help_, g_, page, this); };
    download_ = new TF_Download(g_, THttpClient::Create(), this);
    download_->OnHelp = [this](const std::string& page) {
        ShowHelpTopic(help_, g_, page, download_);
    };
    options_ = new TF_Options(g_, this);
    options_->OnHelp = [this](const std::string& page) {
        ShowHelpTopic(help_, g_, page, options_);
    };
    // Returns false on cancel and leaves colour untouched; live receives each colour as it is
    // tried in the picker.
    options_->OnPickWoodColor = [this](int& colour, const std::function<void(int)>& live) {
        TF_ColorPicker picker(options_, g_.Lang, nullptr);
        picker.setWindowTitle(Q(StripEllipsis(Text(g_, "Options", "GB_VisualWoodColor"))));
        TColorPickerState& s = picker.State();
        s.PickerColor = colour;
        s.PickerTarget = PICK_TARGET_WOOD;
        s.GammaShape = GAMMA_SQUARE;
        s.ShowTextures = false;
        s.DefColors[0] = 0x49687A; // red 122, green 104, blue 73
        s.DefColors[1] = 0x92ADBE; // red 190, green 173, blue 146
        picker.Apply = live;
        if (picker.exec() != QDialog::Accepted)
            return false;
        colour = s.PickerColor;
        return true;
    };
    dirView_->OnExtraJigsaws = [this] {
        // Cleared before the download dialog runs, so the open dialog gets only the first jigsaw
        // downloaded in this session.
        g_.Files.sFirstDnJig.clear();
        download_->exec();
        dirView_->FirstDnJig = g_.Files.sFirstDnJig;
    };

    ApplyQtTexts();
    // Game commands, saving the image and arranging stay disabled until a jigsaw is open.
    EnableGameCommands(g_, false);
    MenuSetEnabled(g_, MI_FileSaveImage, false);
    MenuSetEnabled(g_, MI_GameArrange, false);
    ToolbarSetEnabled(g_, BI_Arrange, false);
    ShowSide(g_, MW_SIDE0);
    RequestFullRedraw(g_);
    SyncUi();
}

// Clears bMainReady and FrontEnd so the core stops calling into this window; the temporary bitmap
// is removed, and a failure to remove it is ignored.
TMainWindow::~TMainWindow()
{
    g_.bMainReady = false;
    g_.FrontEnd = nullptr;
    FreeBkgButtons(g_);
    std::error_code ec;
    std::filesystem::remove(g_.Files.sTempBmp, ec);
}

// Must run after the window is shown: bMainReady enables FieldResized, which reads the field
// widget's real size.
void TMainWindow::AfterShow()
{
    g_.bMainReady = true;
    std::error_code ec;
    std::filesystem::remove(g_.Files.sTempSolve, ec);
    CleanScratchFiles(g_.Files);
    // A full-screen state read from the settings is cleared and FullScreenToggle is then called,
    // so the window does not stay marked full screen without having been switched to it.
    if (g_.bFullScreen) {
        g_.bFullScreen = false;
        FullScreenToggle(g_);
    }
    FieldResized();
    setFocus();
    if (QWindow* handle = windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* s) {
            WatchScreen(s);
            WorkAreaChanged();
        });
        // Both the current screen and any later one are watched, so a change of work area or
        // resolution reaches WorkAreaChanged.
        WatchScreen(handle->screen());
    }
}

void TMainWindow::ApplyQtTexts()
{
    // The language file names its locale; Qt's own dialogs and buttons take
    // their texts from Qt's translations for it.
    const std::string locale = LangText(g_.Lang, LS_LANGUAGE_INFO, "locale");
    // The previous translator is removed first, so a change of language never leaves two sets of
    // Qt texts installed.
    if (qtTexts_) {
        QCoreApplication::removeTranslator(qtTexts_.get());
        qtTexts_.reset();
    }
    // An empty locale uses the C locale; an empty locale and "en" both install no translator, as
    // Qt's built-in texts are English.
    QLocale::setDefault(locale.empty() ? QLocale::c() : QLocale(Q(locale)));
    if (locale.empty() || locale == "en")
        return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto texts = std::make_unique<QTranslator>();
    // The first catalog that loads is installed and kept in qtTexts_; if neither loads, no
    // translator stays installed.
    for (const char* catalog : {"qt", "qtbase"})
        if (texts->load(QLocale(Q(locale)), QString::fromLatin1(catalog), QStringLiteral("_"),
                        dir)) {
            QCoreApplication::installTranslator(texts.get());
            qtTexts_ = std::move(texts);
            return;
        }
}

// Run after the language changes: every form and the menu take the new texts, and a loaded jigsaw
// is redrawn in full.
void TMainWindow::TranslateForms()
{
    ApplyQtTexts();
    MenuApplyLanguage(g_);
    TranslateWindows(g_);
    dirView_->Translate();
    info_->Translate();
    download_->Translate();
    quickHelp_->Translate();
    options_->Translate();
    help_.Retranslate(g_);
    SyncUi();
    if (g_.Files.bJigLoaded) {
        RequestFullRedraw(g_);
        Redraw(g_);
    }
}

void TMainWindow::WatchScreen(QScreen* screen)
{
    // Old connections are dropped first, so only the screen passed in triggers WorkAreaChanged.
    for (auto& c : screenWatch_)
        disconnect(c);
    if (!screen)
        return;
    screenWatch_[0] =
        connect(screen, &QScreen::availableGeometryChanged, this, &TMainWindow::WorkAreaChanged);
    screenWatch_[1] =
        connect(screen, &QScreen::geometryChanged, this, &TMainWindow::WorkAreaChanged);
}

void TMainWindow::ReadWorkArea()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect(0, 0, 1920, 1040);
    // The fitted picture must leave room for the frame, caption and toolbar.
    g_.FitAreaW = work.width();
    // The fit area keeps 30 pixels for the frame and caption below the toolbar: a 1040-pixel work
    // area gives 1010 minus TOOLBAR_HEIGHT.
    g_.FitAreaH = work.height() - TOOLBAR_HEIGHT - 30;
}

void TMainWindow::WorkAreaChanged()
{
    ReadWorkArea();
    QScreen* s = screen();
    // The fit area is still updated during long work; only the bitmap and layout changes wait.
    if (!s || g_.bProgress)
        return;
    const QSize size = s->size();
    const TMyBmp& view = g_.Field.view;
    const bool dragging = PiecesDragged(g_.Field) || BandPulled(g_.Field);
    // The field bitmaps only grow, never shrink, and are not rebuilt while pieces are dragged or a
    // band is pulled.
    if (!dragging && (size.width() > view.width || size.height() > view.height)) {
        FieldSetup(g_, std::max(size.width(), view.width), std::max(size.height(), view.height),
                   field_->width(), field_->height());
        field_->SyncImage();
    }
    if (g_.bFullScreen) {
        // In full screen the window follows the screen's new geometry; otherwise the field adapts
        // to its current size.
        if (geometry() != s->geometry())
            setGeometry(s->geometry());
    } else {
        FieldResized();
    }
}

void TMainWindow::OpenAtStart(const std::string& path)
{
    // A path given on the command line or handed over opens with true; without one, the most
    // recent file (or an empty path if none) opens with false.
    if (!path.empty())
        OpenCommand(g_, path, true); // holds bBusy while it runs
    else
        OpenCommand(g_, g_.LastFileNum > 0 ? g_.LastFiles[0].sPath : std::string(), false);
    if (g_.Files.bJigLoaded)
        autoSave_.start();
    Redraw(g_);
}

void TMainWindow::OpenHandedOver(const QStringList& files)
{
    // Back as it was before: maximised, full screen or as the player sized it.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // Only the first handed-over file opens, and none while a command holds bBusy; the window is
    // still raised.
    if (files.isEmpty() || g_.bBusy)
        return;
    OpenAtStart(files.front().toStdString());
}

void TMainWindow::QuickHelpAtStart()
{
    // Its frame is only known once shown, so a shown window is placed again.
    quickHelp_->PlaceBeside(frameGeometry());
    if (g_.bQuickHelp) {
        quickHelp_->show();
        quickHelp_->PlaceBeside(frameGeometry());
    }
}

// Returns each non-empty home address with a trailing slash and page appended; an empty page
// yields the home pages themselves.
QList<QUrl> TMainWindow::WebPageUrls(const QString& page)
{
    // The maker's site under both its addresses, the first one first; a
    // packager may leave the second one empty.
    QList<QUrl> urls;
    for (QString base : {QStringLiteral(VELOR_HOME_URL), QStringLiteral(VELOR_HOME_URL_2)}) {
        if (base.isEmpty())
            continue;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        urls << QUrl(base + page);
    }
    return urls;
}

void TMainWindow::Run(int item)
{
    // Ignores out-of-range items and all commands while a progress panel is active.
    if (item < 0 || item >= MI_COUNT || g_.bProgress)
        return;
    if (!g_.Menu.items[item].enabled)
        return;
    // A submenu's items are unusable while the submenu is disabled.
    const int parent = g_.Menu.items[item].parent;
    if (parent >= 0 && !g_.Menu.items[parent].enabled)
        return;
    toolbar_->Unhot();
    RunCommand(g_, item);
    Redraw(g_);
}

void TMainWindow::MenuCommand(int item)
{
    // Exit closes outside the busy guard, so closeEvent can set and clear bBusy itself.
    if (item == MI_Exit) {
        close();
        return;
    }
    // bBusy stays set for the whole command and is released when busy goes out of scope, after the
    // switch.
    TBusyGuard busy(g_.bBusy);
    switch (item) {
    case MI_Menu:
        ShowMenu();
        break;
    case MI_FileOpen:
    case MI_FileDownload:
    case MI_FileSave:
    case MI_FileSaveAs:
    case MI_FileSaveImage:
    case MI_FileLast0:
    case MI_FileLast1:
    case MI_FileLast2:
    case MI_FileLast3:
        RunFileCommand(g_, item);
        break;
    case MI_GameGather:
        GatherCommand(g_);
        break;
    case MI_GameInfo:
        if (g_.Files.bJigLoaded)
            info_->ShowInfo(dirView_->ShapeNames(), dirView_->BorderNames());
        break;
    case MI_HelpReport:
        CreateReportCommand(g_, this);
        break;
    case MI_HelpCont:
        ShowHelpTopic(help_, g_, HELP_CONTENTS_PAGE, this);
        break;
    case MI_HelpQuick:
        quickHelp_->show();
        quickHelp_->raise();
        break;
    case MI_Options:
        // Execute returning true is taken as a language change, so all forms are translated again.
        if (options_->Execute())
            TranslateForms();
        if (g_.Files.bJigLoaded)
            RequestFullRedraw(g_);
        break;
    case MI_HelpAbout: {
        TAboutForm about(g_, false, this);
        about.exec();
        break;
    }
    case MI_HelpCredits: {
        TCreditsDialog credits(g_, this);
        credits.exec();
        break;
    }
    case MI_HelpHomePage:
    case MI_HelpProductHomePage:
        // Each address is handed on without waiting for the browser.
        for (const QUrl& url :
             WebPageUrls(item == MI_HelpHomePage ? QString() : QString::fromLatin1(PRODUCT_PAGE)))
            QDesktopServices::openUrl(url);
        break;
    default:
        break;
    }
    // A command that loaded the first jigsaw also starts the autosave timer.
    if (g_.Files.bJigLoaded && !autoSave_.isActive())
        autoSave_.start();
    Redraw(g_);
}

int TMainWindow::ShowMsg(const std::string& text, int flags)
{
    return ShowMessageBox(this, text, flags);
}

void TMainWindow::ProgressShow(const std::string& caption)
{
    progress_->Start(Q(caption));
    const QRect f = field_->geometry();
    progress_->move(f.left() + (f.width() - progress_->width()) / 2,
                    f.top() + (f.height() - progress_->height()) / 2);
    progress_->show();
    progress_->raise();
    EnableFileCommands(g_, false);
}

void TMainWindow::ProgressUpdate(int pos, int max)
{
    progress_->Set(pos, max);
}

void TMainWindow::ProgressHide()
{
    progress_->hide();
    g_.bProgress = false;
    EnableFileCommands(g_, true);
}

void TMainWindow::ProcessEvents()
{
    // The player's input waits until the long work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainWindow::ShowArea(int left, int top, int width, int height)
{
    field_->MarkArea(left, top, width, height);
}

void TMainWindow::RepaintNow()
{
    field_->RepaintNow();
}

// Coalesces a run of changes into one SyncUi after the current event; SyncUi clears the flag so a
// later change queues another.
void TMainWindow::UiChanged()
{
    // Many changes come in a row; show them once the event is done.
    if (uiSyncPending_)
        return;
    uiSyncPending_ = true;
    QTimer::singleShot(0, this, [this] { SyncUi(); });
}

void TMainWindow::SyncUi()
{
    uiSyncPending_ = false;
    toolbar_->Sync();
    // A saved game brings its own play scheme along.
    if (quickHelp_->isVisible())
        quickHelp_->FollowPlayScheme();
}

void TMainWindow::SetFieldCursor(int shape)
{
    field_->SetPointerShape(shape);
}

void TMainWindow::PlaySound(const std::string& name)
{
    // The sound object is created on first use; a new sound is dropped while the previous one is
    // still playing.
    if (!sound_)
        sound_ = std::make_unique<QSoundEffect>();
    if (sound_->isPlaying())
        return;
    sound_->setSource(QUrl::fromLocalFile(Q(g_.Files.sExeDir + name)));
    sound_->play();
}

void TMainWindow::Sleep(int milliseconds)
{
    // Repaints first so the current frame is on screen during the blocking wait; negative waits
    // are clamped to 0.
    field_->RepaintNow();
    QThread::msleep(static_cast<unsigned long>(std::max(milliseconds, 0)));
}

bool TMainWindow::ShowFinishDialog()
{
    TFinishDialog d(g_, this);
    return d.exec() == QDialog::Accepted;
}

void TMainWindow::SetMainWindowSize(int width, int height)
{
    resize(width, height);
}

bool TMainWindow::PickBackground(const std::string& title, int& value, int window)
{
    TF_ColorPicker picker(this, g_.Lang, g_.Field.bkgButtons);
    picker.setWindowTitle(Q(title));
    TColorPickerState& s = picker.State();
    s.PickerColor = value;
    s.PickerTarget = window;
    s.GammaShape = GAMMA_SQUARE;
    s.ShowTextures = window == PICK_TARGET_ALL_WINS;
    s.DefColors[0] = DEFAULT_BKG;
    // The chosen colour is applied and drawn at once while the picker is open; value changes only
    // when the picker is accepted.
    picker.Apply = [this, window](int32_t chosen) {
        SetWindowBackground(g_, window, chosen);
        Redraw(g_);
    };
    if (picker.exec() != QDialog::Accepted)
        return false;
    value = s.PickerColor;
    return true;
}

bool TMainWindow::ShowDownloadDialog()
{
    download_->exec();
    return true;
}

void TMainWindow::FullScreenChanged()
{
    ApplyFullScreen();
}

// Called after g_.bFullScreen holds the new state: entering saves the maximised state and
// geometry, leaving restores them (or maximises when no geometry was saved).
void TMainWindow::ApplyFullScreen()
{
    const int oldW = FieldW(g_), oldH = FieldH(g_);
    // Suppresses FieldResized while the window passes through intermediate sizes during the
    // switch.
    switchingFullScreen_ = true;
    if (g_.bFullScreen) {
        // Leaving full screen brings back the window as it was.
        maximizedBeforeFullScreen_ = isMaximized();
        geometryBeforeFullScreen_ = geometry();
        showFullScreen();
    } else if (maximizedBeforeFullScreen_ || !geometryBeforeFullScreen_.isValid()) {
        showMaximized();
    } else {
        showNormal();
        setGeometry(geometryBeforeFullScreen_);
    }
    // Lets the window system apply the new state so width() and the field's size are final before
    // the layout below.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    switchingFullScreen_ = false;
    toolbar_->Layout(g_.bFullScreen ? width() : width(), g_.bFullScreen);
    FieldResize(g_, field_->width(), field_->height());
    // The core receives the field's old and new sizes to place the loaded jigsaw for the new
    // field.
    if (g_.Files.bJigLoaded)
        FullScreenApply(g_, oldW, oldH, FieldW(g_), FieldH(g_));
    FieldResized();
}

void TMainWindow::Minimize()
{
    showMinimized();
}

void TMainWindow::ShowMenu()
{
    // The menu is rebuilt from g_.Menu on each opening, so captions, enabled and checked states
    // are current.
    menu_->clear();
    QMenu* subs[MI_COUNT] = {};
    for (int i = 0; i < MI_COUNT; ++i) {
        const TMenuItem& m = g_.Menu.items[i];
        if (!m.visible || i == MI_Menu)
            continue;
        // A child whose parent submenu was not made, because the parent is invisible or comes
        // later in index order, is skipped.
        QMenu* parent = m.parent >= 0 ? subs[m.parent] : menu_;
        if (!parent)
            continue;
        if (m.isSeparator) {
            parent->addSeparator();
            continue;
        }
        // An item is a submenu when any other item names it as parent; otherwise it becomes an
        // action.
        const bool hasChildren = [&] {
            for (int k = 0; k < MI_COUNT; ++k)
                if (g_.Menu.items[k].parent == i)
                    return true;
            return false;
        }();
        if (hasChildren) {
            subs[i] = parent->addMenu(Q(m.caption));
            subs[i]->setEnabled(m.enabled);
            continue;
        }
        QString text = Q(m.caption);
        const QString key = ShortcutLabel(m.shortcutKey, m.shortcutShift);
        if (!key.isEmpty())
            text += QStringLiteral("\t") + key;
        QAction* a = parent->addAction(text);
        a->setEnabled(m.enabled);
        a->setCheckable(m.checked);
        a->setChecked(m.checked);
        // Actions go through Run, so the enabled checks apply as for toolbar clicks.
        connect(a, &QAction::triggered, this, [this, i] { Run(i); });
    }
    const QRect r = toolbar_->ButtonRect(BI_App);
    // Pops up just below the toolbar's application button.
    menu_->popup(toolbar_->mapToGlobal(r.bottomLeft() + QPoint(0, 2)));
}

bool TMainWindow::ShowOpenDialog(bool saveMode, std::string& path)
{
    const bool ok = dirView_->Execute(saveMode ? TDirView::MODE_SAVE : TDirView::MODE_OPEN, path);
    // Focus returns to the main window so key presses reach the core again.
    setFocus();
    return ok;
}

std::string TMainWindow::OpenDialogSeedText()
{
    return dirView_->SeedText();
}

void TMainWindow::ThumbChanged(const std::string& fileName)
{
    dirView_->ThumbChanged(fileName);
}

bool TMainWindow::AskSaveImagePath(std::string& path)
{
    // path is where the dialog starts: a folder and a file name in it.
    QFileDialog dialog(this, Q(Text(g_, "Main Form", "SD_SaveImage")), Q(path),
                       QStringLiteral("Bitmap (*.bmp)"));
    dialog.setObjectName(QStringLiteral("SD_SaveImage"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdString();
    // Only the exact suffixes ".bmp" and ".BMP" are kept; any other name gets ".bmp" appended.
    if (!path.ends_with(".bmp") && !path.ends_with(".BMP"))
        path += ".bmp";
    return true;
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // The window cannot close during long work.
    if (g_.bProgress) {
        event->ignore();
        return;
    }
    // bBusy is held while the player answers the save prompt; it is released only if closing is
    // cancelled.
    g_.bBusy = true;
    if (!ConfirmSaveChanges(g_)) {
        g_.bBusy = false;
        event->ignore();
        return;
    }
    SaveSettings(g_);
    autoSave_.stop();
    event->accept();
}

void TMainWindow::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeated keys are ignored, so the core sees one press and one release per key.
    if (g_.bProgress || event->isAutoRepeat())
        return;
    FormKeyDown(g_, CoreKey(event->key()), CoreShift(event->modifiers(), Qt::NoButton));
}

void TMainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (g_.bProgress || event->isAutoRepeat())
        return;
    TBusyGuard busy(g_.bBusy);
    FormKeyUp(g_, CoreKey(event->key()), CoreShift(event->modifiers(), Qt::NoButton));
    Redraw(g_);
}

void TMainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    toolbar_->Layout(width(), g_.bFullScreen);
    // The core keeps the main window's size in Field.mainW and mainH.
    g_.Field.mainW = width();
    g_.Field.mainH = height();
}

void TMainWindow::FieldResized()
{
    // Does nothing before AfterShow, during a full-screen switch or while hidden; ApplyFullScreen
    // calls it itself once the switch is done.
    if (!g_.bMainReady || switchingFullScreen_ || !isVisible())
        return;
    FieldResize(g_, field_->width(), field_->height());
    // After the field's resize, windows are moved back inside the field before the full redraw.
    WinKeepInField(g_);
    RequestFullRedraw(g_);
    Redraw(g_);
}

void TMainWindow::AutoSaveTimer()
{
    AutoSaveTick(g_, NowDays());
}
