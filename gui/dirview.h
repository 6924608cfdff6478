// The open dialog: the player's jigsaws and saved games as lists of
// thumbnails, the level page with the cutting choices, and the same dialog
// in save mode for naming a saved game. Created once and reused, so its
// thumbnail cache lasts the whole run.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "library/dirlogic.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TLevelPage;
struct TGame;

class TDirView : public QDialog {
    Q_OBJECT
  public:
    enum { MODE_OPEN = 1, MODE_SAVE = 2 };

    // Created once, after the paths are set (its pictures come from
    // g.Files.sExeDir + "resources/"), and reused. Call Translate after
    // every language load.
    TDirView(TGame& g, QWidget* parent = nullptr);
    ~TDirView() override;

    // Shows the dialog modally; path is the preselection on entry and the
    // chosen path on OK. In open mode, on OK the chosen file has been
    // examined: g.DlgJigP holds its parameters with the player's choices
    // applied, g.SelThumbBmp its thumbnail.
    bool Execute(int mode, std::string& path);
    // The seed panel's text, empty when hidden or empty.
    std::string SeedText() const;
    // Tells the lists that a file's thumbnail changed (a save wrote it): its
    // entry takes the game's thumbnail (g.StoreThumb).
    void ThumbChanged(const std::string& fileName);
    // Hook for the "Extra Jigsaws" button; hidden while unset. The hook sets
    // FirstDnJig to the first jigsaw it downloaded (empty for none).
    std::function<void()> OnExtraJigsaws;
    std::string FirstDnJig;
    // Shows a help page ("open.htm", "save.htm").
    std::function<void(const std::string&)> OnHelp;

    // Texts of the loaded language; the main window calls it after every
    // language change.
    void Translate();
    // Names of the shape and border styles (the info dialog shows them).
    const std::vector<std::string>& ShapeNames() const;
    const std::vector<std::string>& BorderNames() const;

    // Execute's steps without the modal loop: Activate prepares
    // and shows the dialog; OK or Cancel then closes it with result().
    void Activate(int mode, const std::string& path);
    const std::string& SelPath() const { return SelPath_; }
    uint8_t SelKind() const;
    const TThumbCache& Cache() const { return Cache_; }
    // One step of the thumbnail loader; false when every item is done.
    bool LoadNextThumb();
    TLevelPage* LevelPage() const { return Level; }

    // The commands, as their buttons, keys and menu items run them.
    void OkCommand();
    void DeleteJigsawCommand();
    void DeleteAllJigsawsCommand();
    void DeleteGameCommand();
    void DeleteAllGamesCommand();

  Q_SIGNALS:
    // The background loader has reached the end of both lists: every item
    // shows its thumbnail, or the placeholder when its file could not be
    // read. Sent by the loader's timer, so only from the event loop.
    void ThumbnailsLoaded();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

  private:
    void BuildForm();
    void PlaceForm();
    void FillLists();
    bool ShowSelection(bool updateOk);
    void PageChanged();
    void UpdateOkCaption();
    TComposedPath Composed() const;
    // The name field: set from a file name, read back as those very bytes
    // while the player has not changed it.
    void SetField(const std::string& name);
    std::string Field() const;
    void ListClicked(QListWidget* list);
    void ShowPopup(QListWidget* list, const QPoint& pos);
    void AddItemTick();
    void DeleteFile(const std::string& path, QListWidget* list);
    void SelectAfterDelete(QListWidget* list, int k);
    void ExtraClicked();
    void HelpClicked();
    void Finish(bool ok);
    QListWidgetItem* Selected(QListWidget* list) const;
    void SelectItem(QListWidget* list, QListWidgetItem* item);
    void SetItemImage(QListWidgetItem* item, int index);
    int AddCachePixmap(int index);
    std::string Text(const std::string& key) const;

    TGame& g;
    int DirViewMode = MODE_OPEN;
    std::string SelPath_;
    std::string CurDir;
    std::string FieldBytes_;
    QString FieldShown_;
    int32_t LoadPos = -1;
    int32_t LoadPhase = 0;
    bool drawingEnabled_ = false;
    int32_t face_ = 0;

    TThumbCache Cache_;
    std::vector<QPixmap> CachePixmaps; // IL_AllThumbs as shown
    TMyBmp ThumbBox;                   // I_Thumb's bitmap

  public:
    // Controls, named as the layout names them.
    QFrame* P_ButBar = nullptr;
    QPushButton* B_Ok = nullptr;
    QPushButton* B_Cancel = nullptr;
    QToolButton* B_Extra = nullptr;
    QToolButton* B_Help = nullptr;
    QFrame* P_Seed = nullptr;
    QLabel* L_Seed = nullptr;
    QLineEdit* E_Seed = nullptr;
    QTabWidget* PC_Pages = nullptr;
    QWidget* TS_Jigs = nullptr;
    QListWidget* LV_Jigs = nullptr;
    QWidget* TS_Games = nullptr;
    QListWidget* LV_Games = nullptr;
    QFrame* P_FileName = nullptr;
    QLabel* L_FileNameCap = nullptr;
    QLineEdit* E_FileName = nullptr;
    TLevelPage* Level = nullptr; // TS_Level
    QTimer* T_AddItem = nullptr;
    QMenu* PM_Jigs = nullptr;
    QAction* PMI_JigsOpen = nullptr;
    QAction* PMI_JigsDel = nullptr;
    QAction* PMI_JigsDelAll = nullptr;
    QMenu* PM_Games = nullptr;
    QAction* PMI_GamesOpen = nullptr;
    QAction* PMI_GamesDel = nullptr;
    QAction* PMI_GamesDelAll = nullptr;
};
