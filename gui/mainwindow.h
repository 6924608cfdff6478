// The main window: the toolbar, the play field and the progress panel, and
// the front end through which the core reaches the player.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <string>

#include "base/frontend.h"
#include "gui/helpviewer.h"

struct TGame;
class QLabel;
class QMenu;
class QScreen;
class QSoundEffect;
class TDirView;
class TFieldWidget;
class TToolbar;
class TQuickHelp;
class TInfoDialog;
class TF_Download;
class TF_Options;
class QTranslator;

// The progress panel, painted from the window skin.
class TProgressPanel : public QWidget {
    Q_OBJECT
  public:
    TProgressPanel(QWidget* parent, const QImage& skin);
    // Widens the panel when the caption needs more room than it has.
    void Start(const QString& caption);
    void Set(int pos, int max);
    // Where the caption is written.
    QRect CaptionRect() const { return QRect(20, 18, width() - 40, 30); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage skin_;
    QString caption_;
    int pos_ = 0;
    int max_ = 100;
};

class TMainWindow : public QWidget, public IFrontEnd {
    Q_OBJECT
  public:
    // Sets up paths, settings, windows and skins for the data folder dataDir
    // (the installation folder; empty: the program's own).
    explicit TMainWindow(TGame& g, const std::string& dataDir = {});
    ~TMainWindow() override;

    // The steps after the window is shown: ready for play, settings applied.
    void AfterShow();
    // The Open command with path, or else the most recent file, preselected;
    // a saved game given as path starts at once.
    void OpenAtStart(const std::string& path = {});
    // Files handed over by a later start: the window comes to the front and
    // opens the first of them as OpenAtStart does, unless a command or
    // dialog is running (then it only comes to the front).
    void OpenHandedOver(const QStringList& files);
    // Places the quick help at the window's right edge and shows it when the
    // player asked for it at every start.
    void QuickHelpAtStart();

    TFieldWidget* Field() const { return field_; }
    TToolbar* Toolbar() const { return toolbar_; }
    TDirView* DirView() const { return dirView_; }
    TQuickHelp* QuickHelp() const { return quickHelp_; }
    TInfoDialog* InfoDialog() const { return info_; }
    TF_Download* DownloadDialog() const { return download_; }
    TF_Options* OptionsDialog() const { return options_; }
    // Every window and dialog the game keeps takes the texts of the loaded
    // language, and Qt's own dialogs follow it.
    void TranslateForms();
    // The addresses of a page of the maker's site (empty: its home page),
    // which the two web commands open one after the other.
    static QList<QUrl> WebPageUrls(const QString& page);
    // Runs a menu command as the menu and the toolbar do.
    void Run(int item);
    // The desktop's work area or the screen changed: fit sizes, full-screen
    // bounds and the field follow.
    void WorkAreaChanged();

    // IFrontEnd
    int ShowMsg(const std::string& text, int flags) override;
    void ProgressShow(const std::string& caption) override;
    void ProgressUpdate(int pos, int max) override;
    void ProgressHide() override;
    void ProcessEvents() override;
    void ShowArea(int left, int top, int width, int height) override;
    void RepaintNow() override;
    void UiChanged() override;
    void SetFieldCursor(int shape) override;
    void PlaySound(const std::string& name) override;
    void Sleep(int milliseconds) override;
    bool ShowFinishDialog() override;
    void SetMainWindowSize(int width, int height) override;
    bool PickBackground(const std::string& title, int& value, int window) override;
    void FullScreenChanged() override;
    void Minimize() override;
    void ShowMenu() override;
    void MenuCommand(int item) override;
    bool ShowOpenDialog(bool saveMode, std::string& path) override;
    std::string OpenDialogSeedText() override;
    void ThumbChanged(const std::string& fileName) override;
    bool AskSaveImagePath(std::string& path) override;
    bool ShowDownloadDialog() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FieldResized();
    void ReadWorkArea();
    void WatchScreen(QScreen* screen);
    void SyncUi();
    void AutoSaveTimer();
    void ApplyFullScreen();
    void ApplyQtTexts();
    TGame& g_;
    TToolbar* toolbar_ = nullptr;
    TFieldWidget* field_ = nullptr;
    TProgressPanel* progress_ = nullptr;
    TDirView* dirView_ = nullptr;
    TQuickHelp* quickHelp_ = nullptr;
    TInfoDialog* info_ = nullptr;
    TF_Download* download_ = nullptr;
    TF_Options* options_ = nullptr;
    std::unique_ptr<QTranslator> qtTexts_;
    QMenu* menu_ = nullptr;
    QTimer autoSave_;
    bool uiSyncPending_ = false;
    bool switchingFullScreen_ = false;
    bool maximizedBeforeFullScreen_ = true;
    QRect geometryBeforeFullScreen_;
    QMetaObject::Connection screenWatch_[2];
    std::unique_ptr<QSoundEffect> sound_;
    // Freed before the child windows, the viewer included.
    THelpHost help_;
};

// Key codes as the core counts them; 0 for keys it does not know.
int CoreKey(int qtKey);
