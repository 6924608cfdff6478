/*
 * Runs the dialog that opens a jigsaw or a saved game, or picks the name a game is saved under.
 * Each folder's files show as thumbnails in two icon lists, beside a page of cutting choices.
 * Execute calls Activate, which resets the form, refills the lists through FillLists and selects
 * the preselected file; the modal loop then runs until OkCommand, Cancel or a close ends it.
 * Picking an item copies its file name into the name field, and ShowSelection reads that file in
 * examine mode to fill the level page and decide whether OK is enabled. A single-shot timer loads
 * thumbnails a few at a time into a cache whose pixmaps the list delegate reads by reference;
 * LoadPos and LoadPhase hold the loader's place and are shifted when an item is deleted under it.
 */
#include "gui/dirview.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "app/game.h"
#include "app/paths.h"
#include "base/text.h"
#include "files/jigfile.h"
#include "files/savegame.h"
#include "gui/icons.h"
#include "gui/levelpage.h"
#include "library/listfiles.h"
#include "platform/canvas.h"
#include "platform/fileid.h"
#include "platform/picture.h"
#include "ui/lang.h"

namespace fs = std::filesystem;

namespace {

// Index into the dialog's pixmap vector for the item's thumbnail. Every item starts at 0, and the
// delegate also falls back to entry 0 for any index outside the vector.
constexpr int IMAGE_ROLE = Qt::UserRole + 1;
// The item's file name as the folder spells it, as bytes. The caption leaves
// the extension out, the extension's case is free, and a name that is not
// valid UTF-8 shows with replacement characters, so the caption alone cannot
// name the file.
constexpr int FILE_ROLE = Qt::UserRole + 2;
// Fixed width of the button bar on the right; the tab pages take all the rest.
constexpr int BUTTON_BAR_W = 170;
// The thumbnail loader ticks every tenth of a second and works for at most
// half of that, so a tick and the repaint that follows it stay well inside a
// tenth of a second even with the last thumbnail's time on top.
constexpr int ADD_ITEM_INTERVAL_MS = 100;
// The loader keeps starting steps until this many milliseconds have passed in one tick, so one
// slow thumbnail can still run past it.
constexpr qint64 ADD_ITEM_SLICE_MS = 50;
// Every icon cell is as large as a 196 x 151 image with its caption below.
constexpr int CELL_W = 204;
constexpr int CELL_IMAGE_H = 151;
// Colour of the two one-pixel frames the delegate draws around a selected cell.
const QColor SELECTION_COLOUR(0, 128, 255);

// Keeps the trailing slash, so "a/b/c.jig" gives "a/b/". A path without '/' gives an empty string.
// Backslashes are not treated as separators.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Shown caption of an item, as UTF-8; empty for a null item.
std::string Caption(const QListWidgetItem* item)
{
    return item ? item->text().toStdString() : std::string();
}

// Raw file-name bytes stored under FILE_ROLE; empty for a null item. Callers join this to a folder
// to get a path.
std::string FileOf(const QListWidgetItem* item)
{
    return item ? item->data(FILE_ROLE).toByteArray().toStdString() : std::string();
}

// Draws the list items from the thumbnail cache: the picture centred, the
// caption below it, two frames around a selected item.
class TThumbDelegate : public QStyledItemDelegate {
  public:
    // Holds references, not copies, to the dialog's pixmap vector and drawing flag, so each paint
    // sees the current cache and flag. Both belong to the dialog, which is also the delegate's
    // parent.
    TThumbDelegate(const std::vector<QPixmap>& pixmaps, const bool& drawing, QObject* parent)
        : QStyledItemDelegate(parent), pixmaps_(pixmaps), drawing_(drawing)
    {
    }

    // Every cell gets the same size whatever its content. Example: with a 16-pixel font line the
    // cell is 204 x (151 + 16 + 12) = 204 x 179.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(CELL_W, CELL_IMAGE_H + option.fontMetrics.height() + 12);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // While the flag is false the cell stays blank. Activate clears it while it rebuilds the
        // lists and sets it again at the end.
        if (!drawing_)
            return;
        const QRect cell = option.rect;
        p->save();
        // The second rectangle sits one pixel inside the first, which makes a two-pixel frame.
        if (option.state & QStyle::State_Selected) {
            p->setPen(SELECTION_COLOUR);
            p->setBrush(Qt::NoBrush);
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->drawRect(cell.adjusted(1, 1, -2, -2));
        }
        // An index outside the vector, such as -1, falls back to entry 0. An empty vector leaves
        // no picture, and only the caption is drawn.
        const int k = index.data(IMAGE_ROLE).toInt();
        const QPixmap* pic = k >= 0 && k < static_cast<int>(pixmaps_.size())
                                 ? &pixmaps_[static_cast<size_t>(k)]
                                 : (pixmaps_.empty() ? nullptr : &pixmaps_[0]);
        const int lineH = option.fontMetrics.height();
        // Without a picture, the nominal list thumbnail size still reserves the space, so the
        // caption sits where it would under an image.
        const int picW = pic ? pic->width() : LIST_THUMB_W;
        const int picH = pic ? pic->height() : LIST_THUMB_H;
        const int top = cell.top() + (cell.height() - (picH + 5 + lineH)) / 2;
        if (pic)
            p->drawPixmap(cell.left() + (cell.width() - picW) / 2, top, *pic);
        // The caption is cut with an ellipsis to fit the cell less a 6-pixel margin each side, and
        // it stays on one line.
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, cell.width() - 12);
        p->setPen(option.palette.color(QPalette::Text));
        p->setFont(option.font);
        p->drawText(QRect(cell.left() + 6, top + picH + 6, cell.width() - 12, lineH),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
        // Restores the pen, brush and font, so the next cell starts from the view's own painter
        // state.
        p->restore();
    }

  private:
    const std::vector<QPixmap>& pixmaps_;
    const bool& drawing_;
};

// A blue disc with a white question mark.
QListWidget* MakeList(QWidget* parent, const char* name, QAbstractItemDelegate* delegate)
{
    // Both lists share one delegate, whose parent is the dialog. Uniform item sizes hold because
    // the delegate's size hint ignores the item. The right-click signal is wired to ShowPopup by
    // BuildForm.
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setViewMode(QListView::IconMode);
    l->setMovement(QListView::Static);
    l->setResizeMode(QListView::Adjust);
    l->setWrapping(true);
    l->setUniformItemSizes(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    l->setIconSize(QSize(LIST_THUMB_W, LIST_THUMB_H));
    l->setItemDelegate(delegate);
    return l;
}

} // namespace

// Order matters. The cache and its pixmaps are built before the lists exist; Translate needs the
// widgets from BuildForm; PageChanged sets CurDir and the OK caption; and PlaceForm comes last, so
// the size hint covers the finished layout. face_ is the background colour later passed to
// DrawFitted.
TDirView::TDirView(TGame& game, QWidget* parent) : QDialog(parent), g(game)
{
    setObjectName("TF_DirView");
    setWindowTitle("Open Jigsaw");
    face_ = ColourOf(palette().color(QPalette::Button));
    Cache_.Init();
    CachePixmaps.clear();
    // One pixmap per cache entry, at the same index as in Cache_.Images.
    for (int i = 0; i < Cache_.Count(); ++i)
        AddCachePixmap(i);
    BuildForm();
    Translate();
    PC_Pages->setCurrentWidget(TS_Jigs);
    PageChanged();
    Level->ShowParams(g.DefJigP);
    PlaceForm();
}

TDirView::~TDirView()
{
    // No further thumbnail tick is delivered once destruction has begun.
    T_AddItem->stop();
}

void TDirView::BuildForm()
{
    // One delegate draws both lists from the shared pixmap vector and the drawing flag.
    auto* delegate = new TThumbDelegate(CachePixmaps, drawingEnabled_, this);

    PC_Pages = new QTabWidget(this);
    PC_Pages->setObjectName("PC_Pages");
    PC_Pages->setMinimumSize(734, 584);

    TS_Jigs = new QWidget;
    TS_Jigs->setObjectName("TS_Jigs");
    LV_Jigs = MakeList(TS_Jigs, "LV_Jigs", delegate);
    auto* jigsLayout = new QVBoxLayout(TS_Jigs);
    jigsLayout->setContentsMargins(0, 0, 0, 0);
    jigsLayout->addWidget(LV_Jigs);
    // Tab titles, captions and menu texts set here in English are replaced by Translate.
    PC_Pages->addTab(TS_Jigs, "Jigsaws");

    TS_Games = new QWidget;
    TS_Games->setObjectName("TS_Games");
    LV_Games = MakeList(TS_Games, "LV_Games", delegate);
    P_FileName = new QFrame(TS_Games);
    P_FileName->setObjectName("P_FileName");
    L_FileNameCap = new QLabel("File name:", P_FileName);
    L_FileNameCap->setObjectName("L_FileNameCap");
    // The initial text is overwritten by SetField during Activate and FillLists.
    E_FileName = new QLineEdit("*.*", P_FileName);
    E_FileName->setObjectName("E_FileName");
    auto* nameLayout = new QHBoxLayout(P_FileName);
    nameLayout->setContentsMargins(6, 4, 6, 4);
    nameLayout->addWidget(L_FileNameCap);
    nameLayout->addWidget(E_FileName, 1);
    auto* gamesLayout = new QVBoxLayout(TS_Games);
    gamesLayout->setContentsMargins(0, 0, 0, 0);
    gamesLayout->setSpacing(0);
    gamesLayout->addWidget(LV_Games, 1);
    gamesLayout->addWidget(P_FileName);
    PC_Pages->addTab(TS_Games, "Saved Games");

    // The level page reports through OkAllowed whether the current choices allow opening, and that
    // drives the OK button directly.
    Level = new TLevelPage(g, g.Files.sExeDir + "resources/", face_);
    connect(Level, &TLevelPage::OkAllowed, this, [this](bool ok) { B_Ok->setEnabled(ok); });
    PC_Pages->addTab(Level, "Piece Size and Shape");
    // Any tab switch re-derives the folder names are resolved in and the OK caption.
    connect(PC_Pages, &QTabWidget::currentChanged, this, [this](int) { PageChanged(); });

    // The button bar on the right.
    P_ButBar = new QFrame(this);
    P_ButBar->setObjectName("P_ButBar");
    P_ButBar->setFixedWidth(BUTTON_BAR_W);
    // The filter watches the bar for Ctrl+click, which toggles the seed panel.
    P_ButBar->installEventFilter(this);
    B_Ok = new QPushButton("OK", P_ButBar);
    B_Ok->setObjectName("B_Ok");
    B_Ok->setDefault(true);
    B_Cancel = new QPushButton("Cancel", P_ButBar);
    B_Cancel->setObjectName("B_Cancel");
    // Only OK is a default button; Enter is handled in keyPressEvent and in the list filter in any
    // case.
    B_Cancel->setAutoDefault(false);
    B_Extra = new QToolButton(P_ButBar);
    B_Extra->setObjectName("B_Extra");
    B_Extra->setText("Extra Jigsaws");
    B_Extra->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    B_Extra->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    B_Extra->setIconSize(QSize(32, 32));
    B_Extra->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    B_Help = new QToolButton(P_ButBar);
    B_Help->setObjectName("B_Help");
    B_Help->setAutoRaise(true);
    B_Help->setIcon(HelpIcon());
    B_Help->setIconSize(QSize(28, 28));
    // The seed panel starts hidden, and SeedText returns nothing while it is hidden.
    P_Seed = new QFrame(P_ButBar);
    P_Seed->setObjectName("P_Seed");
    L_Seed = new QLabel("Seed:", P_Seed);
    L_Seed->setObjectName("L_Seed");
    E_Seed = new QLineEdit(P_Seed);
    E_Seed->setObjectName("E_Seed");
    auto* seedLayout = new QVBoxLayout(P_Seed);
    seedLayout->setContentsMargins(0, 0, 0, 0);
    seedLayout->addWidget(L_Seed);
    seedLayout->addWidget(E_Seed);
    P_Seed->hide();
    auto* barLayout = new QVBoxLayout(P_ButBar);
    barLayout->setContentsMargins(10, 10, 10, 10);
    barLayout->addWidget(B_Ok);
    barLayout->addWidget(B_Cancel);
    barLayout->addSpacing(24);
    barLayout->addWidget(B_Extra);
    // The stretch pushes the seed panel and the help button to the bottom of the bar.
    barLayout->addStretch(1);
    barLayout->addWidget(P_Seed);
    barLayout->addWidget(B_Help, 0, Qt::AlignLeft);

    auto* main = new QHBoxLayout(this);
    // No right margin, so the button bar reaches the dialog's edge.
    main->setContentsMargins(6, 6, 0, 6);
    main->setSpacing(0);
    main->addWidget(PC_Pages, 1);
    main->addWidget(P_ButBar);

    connect(B_Ok, &QPushButton::clicked, this, [this] { OkCommand(); });
    connect(B_Cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(B_Extra, &QToolButton::clicked, this, [this] { ExtraClicked(); });
    connect(B_Help, &QToolButton::clicked, this, [this] { HelpClicked(); });

    // A double click selects and then runs OK. The event filter adds Enter, Delete and key-release
    // handling on top of the list's own keys.
    for (QListWidget* list : {LV_Jigs, LV_Games}) {
        list->installEventFilter(this);
        connect(list, &QListWidget::itemClicked, this, [this, list] { ListClicked(list); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list] {
            ListClicked(list);
            OkCommand();
        });
        connect(list, &QListWidget::customContextMenuRequested, this,
                [this, list](const QPoint& pos) { ShowPopup(list, pos); });
    }

    // The actions' object names double as language keys; Translate looks up each action's text by
    // its name.
    PM_Jigs = new QMenu(this);
    PM_Jigs->setObjectName("PM_Jigs");
    PMI_JigsOpen = PM_Jigs->addAction("Open Jigsaw", this, [this] { OkCommand(); });
    PMI_JigsOpen->setObjectName("PMI_JigsOpen");
    PM_Jigs->addSeparator();
    PMI_JigsDel = PM_Jigs->addAction("Delete Jigsaw", this, [this] { DeleteJigsawCommand(); });
    PMI_JigsDel->setObjectName("PMI_JigsDel");
    PMI_JigsDelAll = PM_Jigs->addAction("Del All", this, [this] { DeleteAllJigsawsCommand(); });
    PMI_JigsDelAll->setObjectName("PMI_JigsDelAll");
    PM_Games = new QMenu(this);
    PM_Games->setObjectName("PM_Games");
    PMI_GamesOpen = PM_Games->addAction("Open Jigsaw", this, [this] { OkCommand(); });
    PMI_GamesOpen->setObjectName("PMI_GamesOpen");
    PM_Games->addSeparator();
    PMI_GamesDel = PM_Games->addAction("Del Game", this, [this] { DeleteGameCommand(); });
    PMI_GamesDel->setObjectName("PMI_GamesDel");
    PMI_GamesDelAll =
        PM_Games->addAction("Delete all saved", this, [this] { DeleteAllGamesCommand(); });
    PMI_GamesDelAll->setObjectName("PMI_GamesDelAll");

    T_AddItem = new QTimer(this);
    T_AddItem->setObjectName("T_AddItem");
    T_AddItem->setInterval(ADD_ITEM_INTERVAL_MS);
    // Single-shot, and restarted only by AddItemTick when work remains, so ticks never queue up
    // behind a slow slice.
    T_AddItem->setSingleShot(true);
    connect(T_AddItem, &QTimer::timeout, this, [this] { AddItemTick(); });
}

void TDirView::PlaceForm()
{
    // The size is at least 905 x 534 and the layout's minimum hint, grown to four fifths of the
    // primary screen's free area and centred there. Example: a 1920 x 1040 area gives 1536 x 832,
    // placed 192 and 104 pixels in.
    resize(905, 534);
    const QSize least = minimumSizeHint();
    int w = std::max(905, least.width());
    int h = std::max(534, least.height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w = std::max(w, area.width() * 4 / 5);
        h = std::max(h, area.height() * 4 / 5);
        resize(w, h);
        move(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2);
    } else {
        resize(w, h);
    }
}

std::string TDirView::Text(const std::string& key) const
{
    // Looks up a key in the load/save form's section of the current language.
    return LangText(g.Lang, LS_LOAD_SAVE_FORM, key);
}

void TDirView::Translate()
{
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // OK and Cancel come from the shared section; everything else comes from the form's own
    // section.
    B_Ok->setText(q(LangText(g.Lang, LS_ALL, "B_Ok")));
    B_Cancel->setText(q(LangText(g.Lang, LS_ALL, "B_Cancel")));
    Level->Translate();
    PC_Pages->setTabText(PC_Pages->indexOf(TS_Jigs), q(Text("TS_Jigs")));
    PC_Pages->setTabText(PC_Pages->indexOf(TS_Games), q(Text("TS_Games")));
    PC_Pages->setTabText(PC_Pages->indexOf(Level), q(Text("TS_Level")));
    L_FileNameCap->setText(q(Text("L_FileNameCap")));
    L_Seed->setText(q(Text("L_Seed")));
    for (QAction* a :
         {PMI_JigsOpen, PMI_JigsDel, PMI_JigsDelAll, PMI_GamesOpen, PMI_GamesDel, PMI_GamesDelAll})
        a->setText(q(Text(a->objectName().toStdString())));
    QString extra = q(LangTextBr(g.Lang, LS_LOAD_SAVE_FORM, "B_Extra"));
    // Turns each CR LF pair into a single line break, so the tool button shows the lines as the
    // language text breaks them.
    extra.replace("\r\n", "\n");
    B_Extra->setText(extra);
    // The OK caption depends on the mode and field that Activate sets, so it is refreshed only
    // once the dialog is showing.
    if (isVisible())
        UpdateOkCaption();
}

const std::vector<std::string>& TDirView::ShapeNames() const
{
    // These three forward to the level page, which owns the shape and border lists and the kind of
    // the current selection.
    return Level->ShapeNames();
}

const std::vector<std::string>& TDirView::BorderNames() const
{
    return Level->BorderNames();
}

uint8_t TDirView::SelKind() const
{
    return Level->SelKind;
}

// ---------------------------------------------------------------- showing

bool TDirView::Execute(int mode, std::string& path)
{
    // On acceptance, path is replaced by the chosen file; on cancel it keeps its old value. The
    // loader is stopped however the loop ends.
    Activate(mode, path);
    const bool ok = exec() == QDialog::Accepted;
    T_AddItem->stop();
    if (ok)
        path = SelPath_;
    return ok;
}

void TDirView::Activate(int mode, const std::string& path)
{
    // Any mode value other than MODE_SAVE opens.
    DirViewMode = mode == MODE_SAVE ? MODE_SAVE : MODE_OPEN;
    SelPath_ = path;
    // CurDir is overwritten by PageChanged further down with the current page's folder.
    CurDir = FolderOf(path);
    SetField(FileNameOf(path));

    Level->SelKind = SEL_NONE;
    // Lists are blanked while they are cleared and refilled; the flag is set again with a repaint
    // at the end of this method.
    drawingEnabled_ = false;
    LV_Jigs->viewport()->update();
    LV_Games->viewport()->update();
    // A preselection that is not a regular file is dropped, so neither InitialPage nor FillLists
    // aims at it.
    if (!IsRegularFile(SelPath_))
        SelPath_.clear();
    const bool isGame = HasExtension(SelPath_, g.Files.sSolveExt);

    const bool open = DirViewMode == MODE_OPEN;
    PC_Pages->setTabVisible(PC_Pages->indexOf(TS_Jigs), open);
    PC_Pages->setTabVisible(PC_Pages->indexOf(Level), open);
    B_Extra->setVisible(open && static_cast<bool>(OnExtraJigsaws));
    // The starting tab depends on the mode, whether a file is preselected, whether it is a saved
    // game and whether pieces are loaded. Signals are blocked so PageChanged runs just once,
    // explicitly, after the switch.
    const int page = InitialPage(DirViewMode, !SelPath_.empty(), isGame, !g.Pieces.empty());
    {
        const QSignalBlocker block(PC_Pages);
        PC_Pages->setCurrentIndex(page);
    }
    PageChanged();
    Level->ShowComment(false);

    if (open) {
        setWindowTitle(QString::fromStdString(Text("Cap_Load")));
        FillLists();
        // Without a loaded jigsaw the level page starts hidden and disabled; ShowSelection then
        // shows the selected file and sets OK from it.
        if (!g.Files.bJigLoaded) {
            Level->EnableLevelControls(false);
            Level->SetPanelsVisible(false, false);
        }
        ShowSelection(true);
        // In open mode the name field is driven only by list picks, so its panel is hidden.
        P_FileName->hide();
    } else {
        setWindowTitle(QString::fromStdString(Text("Cap_Save")));
        FillLists();
        // The proposed save name is the current saved game's name if there is one, else the
        // jigsaw's, without extension. It replaces whatever the path or FillLists put in the
        // field.
        const std::string& named = g.Files.sSolve.empty() ? g.Files.sJig : g.Files.sSolve;
        SetField(RemoveNameExt(FileNameOf(named)));
        Level->SetPieceSizeText(
            LangFormat(Text("L_PieceNum"), {std::to_string(g.CurJigP.TotalTileNum)}));
        const TMyBmp& icon = Level->SaveIcon();
        // The save preview is the stored picture fitted into the box, with the save icon on top
        // when that icon has loaded.
        DrawFitted(ThumbBox, THUMB_BOX_W, THUMB_BOX_H, icon.width > 0 ? &icon : nullptr,
                   &g.SelThumbBmp, face_, true, g.StoreThumb);
        Level->ShowThumb(ThumbBox);
        Level->EnableLevelControls(false);
        Level->SetPanelsVisible(true, true);
        // The name is checked when OK is pressed; a new name is no file yet.
        B_Ok->setEnabled(true);
        P_FileName->show();
        // The field gets focus only when its tab is showing; its text is selected so typing
        // replaces the proposed name.
        if (PC_Pages->currentWidget() == TS_Games)
            E_FileName->setFocus();
        E_FileName->selectAll();
    }
    drawingEnabled_ = true;
    LV_Jigs->viewport()->update();
    LV_Games->viewport()->update();
}

void TDirView::FillLists()
{
    // The loader is stopped first because it walks these lists by index.
    T_AddItem->stop();
    LV_Jigs->clear();
    LV_Games->clear();
    // The preselected file, when a list holds that very file.
    QListWidget* foundList = nullptr;
    QListWidgetItem* foundItem = nullptr;

    // Each item shows its name without extension, starts on pixmap 0 and keeps its exact file-name
    // bytes for building paths. Repaints are held off while the items go in.
    auto fill = [&](QListWidget* list, const std::string& folder, const std::string& fileExt) {
        const auto names = ListFilesByExt(folder, fileExt, false);
        // A folder that cannot be listed leaves its list empty.
        if (!names)
            return;
        list->setUpdatesEnabled(false);
        for (const std::string& n : *names) {
            auto* item = new QListWidgetItem(QString::fromStdString(RemoveNameExt(n)));
            item->setData(IMAGE_ROLE, 0);
            item->setData(FILE_ROLE, QByteArray::fromStdString(n));
            list->addItem(item);
            // Only the first item whose folder and name match the preselected path counts.
            if (!foundItem && SamePath(folder + n, SelPath_)) {
                foundList = list;
                foundItem = item;
            }
        }
        list->setUpdatesEnabled(true);
    };
    // The jigsaw list is filled only when opening; in save mode it stays empty and its tab is
    // hidden.
    if (DirViewMode == MODE_OPEN)
        fill(LV_Jigs, g.Files.sUserJigDir, g.Files.sJigExt);
    fill(LV_Games, g.Files.sSolveDir, g.Files.sSolveExt);

    const bool found = foundItem != nullptr;
    if (found) {
        SelectItem(foundList, foundItem);
        foundList->scrollToItem(foundItem);
        const QWidget* page = foundList == LV_Games ? TS_Games : TS_Jigs;
        if (PC_Pages->currentWidget() == page)
            foundList->setFocus();
        // The preselected path is cleared once its item is selected; OkCommand sets SelPath_ again
        // from the field.
        SelPath_.clear();
    }
    // Sends the loader back to the start of the first list; phase 0 walks the jigsaws and any
    // other phase walks the games.
    LoadPos = -1;
    LoadPhase = 0;
    if (DirViewMode == MODE_OPEN) {
        // With no match when opening, the jigsaw tab shows with its first item selected and named
        // in the field; an empty list clears the field.
        if (!found) {
            PC_Pages->setCurrentWidget(TS_Jigs);
            if (LV_Jigs->count() > 0) {
                SelectItem(LV_Jigs, LV_Jigs->item(0));
                SetField(FileOf(LV_Jigs->item(0)));
            } else {
                E_FileName->clear();
            }
        }
        // Passing false only refreshes the preview and leaves OK's state and caption to the
        // caller.
        ShowSelection(false);
    }
    // The first tick comes one interval later, so the filled lists can paint before thumbnails
    // load.
    T_AddItem->start();
}

void TDirView::SetField(const std::string& name)
{
    // The field shows the name as text; a name that is not valid UTF-8 would
    // not come back from it, so its bytes are kept beside it while the text
    // stays as set.
    FieldBytes_ = name;
    // Field compares the current text with this copy to tell whether the player has edited it.
    FieldShown_ = QString::fromStdString(name);
    E_FileName->setText(FieldShown_);
}

std::string TDirView::Field() const
{
    const QString text = E_FileName->text();
    // While the text is untouched, the exact stored bytes come back, even when they are not valid
    // UTF-8; once edited, the text is returned as UTF-8.
    return text == FieldShown_ ? FieldBytes_ : text.toStdString();
}

TComposedPath TDirView::Composed() const
{
    // Combines the folder and the field into the path to act on and the field as it should read;
    // the OK caption, ShowSelection and OkCommand all go through it.
    return ComposePath(g.Files, DirViewMode, CurDir, Field());
}

void TDirView::PageChanged()
{
    // Only the saved-games tab resolves names in the saved-games folder; the jigsaw tab and the
    // level page both use the user jigsaw folder.
    CurDir = PC_Pages->currentWidget() == TS_Games ? g.Files.sSolveDir : g.Files.sUserJigDir;
    UpdateOkCaption();
}

void TDirView::UpdateOkCaption()
{
    // The caption key is chosen from the mode, the page and the file the field names, so it
    // changes as the player picks or types.
    const int page = PC_Pages->currentWidget() == TS_Jigs    ? PAGE_JIGS
                     : PC_Pages->currentWidget() == TS_Games ? PAGE_GAMES
                                                             : PAGE_LEVEL;
    B_Ok->setText(QString::fromStdString(
        Text(OkCaptionKey(DirViewMode, page, Composed().Path, g.Files.sSolveExt))));
}

bool TDirView::ShowSelection(bool updateOk)
{
    // With updateOk set and the dialog opening, OK is disabled until the file has been read, then
    // set from the result at the end. Without it only the preview changes.
    const bool open = DirViewMode == MODE_OPEN;
    if (updateOk && open)
        B_Ok->setEnabled(false);
    Level->ShowComment(false);
    Level->L_Comment->clear();
    Level->I_Thumb->show();
    if (updateOk)
        UpdateOkCaption();

    const TComposedPath c = Composed();
    // The field is rewritten only when its composed form differs, so untouched raw bytes survive.
    if (Field() != c.Field)
        SetField(c.Field);
    Level->SelKind = SEL_NONE;
    // A missing file, a folder or an empty name clears the preview and returns false; OK stays
    // disabled if it was disabled above.
    if (!IsRegularFile(c.Path)) {
        Level->EnableLevelControls(false);
        Level->HideThumb();
        Level->P_PieceSize->hide();
        Level->SetTitle({});
        return false;
    }

    bool read = false;
    bool okAllowed = false;
    if (HasExtension(c.Path, g.Files.sJigExt)) {
        // The dialog parameters are reset to the defaults before each examine read.
        g.DlgJigP = g.DefJigP;
        TJigRead r;
        read = ReadJigsaw(g, c.Path, JIG_EXAMINE, r);
        // A thumbnail decode error is reported only on a player's pick, not on the silent refresh
        // from FillLists.
        if (!read && r.ThumbDecodeFailed && updateOk)
            ShowMessage(g, r.Error);
        // A file that reads but whose thumbnail cannot be fitted counts as unreadable. For a
        // jigsaw, the level page decides through ApplyLevelShow whether OK is allowed.
        if (read && DrawFitted(ThumbBox, THUMB_BOX_W, THUMB_BOX_H, nullptr, &g.SelThumbBmp, face_,
                               true, r.Thumb)) {
            Level->ShowThumb(ThumbBox);
            Level->SelKind = SEL_JIGSAW;
            Level->ShowParams(g.DefJigP);
            okAllowed = Level->ApplyLevelShow();
            Level->SetPanelsVisible(true, true);
            Level->EnableLevelControls(true);
        } else {
            read = false;
        }
    } else if (HasExtension(c.Path, g.Files.sSolveExt)) {
        TSaveRead r;
        // A saved game that reads always allows OK; its cutting controls stay disabled because the
        // game keeps its own cut.
        read = ReadSavedGame(g, c.Path, SAVE_EXAMINE, r);
        const TMyBmp& icon = Level->SaveIcon();
        if (read && DrawFitted(ThumbBox, THUMB_BOX_W, THUMB_BOX_H, icon.width > 0 ? &icon : nullptr,
                               &g.SelThumbBmp, face_, true, r.Thumb)) {
            Level->ShowThumb(ThumbBox);
            Level->SelKind = SEL_GAME;
            Level->ShowParams(g.DlgJigP);
            // A saved game keeps the count it was cut with.
            Level->ShowLevelDisplay(g.DlgJigP.TotalTileNum);
            Level->SetPanelsVisible(true, true);
            Level->EnableLevelControls(false);
            okAllowed = true;
        } else {
            read = false;
        }
    }

    if (read) {
        // The title is the name without extension; an unreadable file shows the comment text
        // instead of a thumbnail.
        Level->SetTitle(RemoveNameExt(c.Field));
    } else {
        // The thumbnail panel stays up so the player reads why.
        Level->L_Comment->setText(QString::fromStdString(Text("L_Comment")));
        Level->ShowComment(true);
        Level->HideThumb();
        Level->EnableLevelControls(false);
        Level->SetPanelsVisible(true, false);
        Level->SetTitle({});
    }
    // Only opening gates OK on the read; in save mode OK stays enabled and the name is checked on
    // press.
    if (updateOk && open)
        B_Ok->setEnabled(okAllowed);
    return read;
}

// ---------------------------------------------------------------- lists

QListWidgetItem* TDirView::Selected(QListWidget* list) const
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    // Lists allow single selection, so this is the one selected item, or null when nothing is
    // selected.
    return items.isEmpty() ? nullptr : items.first();
}

void TDirView::SelectItem(QListWidget* list, QListWidgetItem* item)
{
    // A null item leaves the list with nothing selected. Making the item current lets arrow keys
    // carry on from it.
    list->clearSelection();
    if (!item)
        return;
    list->setCurrentItem(item);
    item->setSelected(true);
}

void TDirView::ListClicked(QListWidget* list)
{
    // Acts on the selection rather than the clicked item, so key releases and right clicks reuse
    // it.
    const QListWidgetItem* item = Selected(list);
    if (!item)
        return;
    const bool jigs = PC_Pages->currentWidget() == TS_Jigs;
    SetField(FileOf(item));
    (jigs ? LV_Games : LV_Jigs)->clearSelection();
    ShowSelection(true);
}

void TDirView::ShowPopup(QListWidget* list, const QPoint& pos)
{
    // A right click picks the item under the pointer first, so the menu acts
    // on what the player sees selected.
    if (QListWidgetItem* item = list->itemAt(pos)) {
        SelectItem(list, item);
        ListClicked(list);
    }
    const bool selected = Selected(list) != nullptr;
    if (list == LV_Jigs) {
        PMI_JigsOpen->setEnabled(selected);
        PMI_JigsDel->setEnabled(selected);
        PM_Jigs->popup(list->viewport()->mapToGlobal(pos));
    } else {
        PMI_GamesOpen->setEnabled(selected);
        PMI_GamesDel->setEnabled(selected);
        // Delete-all for games is offered only when the list has items; delete-all for jigsaws
        // stays as it is, and JigsawsToDeleteAll decides what it removes.
        PMI_GamesDelAll->setEnabled(list->count() > 0);
        PM_Games->popup(list->viewport()->mapToGlobal(pos));
    }
}

void TDirView::SetItemImage(QListWidgetItem* item, int index)
{
    // Setting the same index again is skipped, so the view is not told of a change that does not
    // alter the picture.
    if (item && item->data(IMAGE_ROLE).toInt() != index)
        item->setData(IMAGE_ROLE, index);
}

int TDirView::AddCachePixmap(int index)
{
    // Grows the vector to index + 1 so pixmap and cache slots stay aligned; the index must be a
    // valid slot of Cache_.Images. Example: size 3 and index 5 give a size of 6, with slots 3 and
    // 4 left as null pixmaps.
    const size_t i = static_cast<size_t>(index);
    if (CachePixmaps.size() <= i)
        CachePixmaps.resize(i + 1);
    CachePixmaps[i] = QPixmap::fromImage(QImageFromBmp(Cache_.Images[i]));
    return index;
}

bool TDirView::LoadNextThumb()
{
    TLoadStep step;
    // Returns false only when NextLoadItem reports nothing left in either list. A read or
    // conversion failure still returns true, so the loader moves on to the next item.
    if (!NextLoadItem(LoadPos, LoadPhase, LV_Jigs->count(), LV_Games->count(), step))
        return false;
    const bool game = step.Phase != 0;
    QListWidget* list = game ? LV_Games : LV_Jigs;
    QListWidgetItem* item = list->item(step.Index);
    const std::string& folder = game ? g.Files.sSolveDir : g.Files.sUserJigDir;
    const std::string file = FileOf(item);
    // A file already in the cache, found by its bare name, reuses that slot without reading the
    // file.
    const int32_t cached = Cache_.Find(file);
    if (cached >= 0) {
        SetItemImage(item, cached);
        return true;
    }
    // A thumbnail that cannot be read leaves the placeholder; the next
    // filling of the lists tries again.
    TMyBmp picture;
    if (!ReadListThumb(g, folder, file, game, picture))
        return true;
    const TMyBmp& icon = Level->SaveIcon();
    TMyBmp thumb;
    // A game thumbnail gets the save icon on top when that icon has loaded; a jigsaw thumbnail
    // never does.
    if (!MakeListThumb(thumb, picture, game && icon.width > 0 ? &icon : nullptr))
        return true;
    SetItemImage(item, AddCachePixmap(Cache_.Add(file, std::move(thumb))));
    return true;
}

void TDirView::AddItemTick()
{
    // The time check comes before each step. Example: with 20 ms per thumbnail, steps start at 0,
    // 20 and 40 ms and the tick ends at 60 ms.
    T_AddItem->stop();
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    while (more && clock.elapsed() < ADD_ITEM_SLICE_MS)
        more = LoadNextThumb();
    // Restarts only while work remains, and announces ThumbnailsLoaded once both lists are done.
    if (more)
        T_AddItem->start();
    else
        Q_EMIT ThumbnailsLoaded();
}

void TDirView::ThumbChanged(const std::string& fileName)
{
    // fileName must be a bare name as stored in the items; its extension picks the list and
    // whether the save icon is overlaid.
    const bool game = HasExtension(fileName, g.Files.sSolveExt);
    TMyBmp thumb;
    const TMyBmp& icon = Level->SaveIcon();
    // Builds the new list thumbnail from the picture in g.StoreThumb; with no usable picture the
    // cache entry is dropped instead.
    if (g.StoreThumb.width <= 0 ||
        !MakeListThumb(thumb, g.StoreThumb, game && icon.width > 0 ? &icon : nullptr)) {
        // Without the picture the entry is read again from the file.
        Cache_.Forget(fileName);
        return;
    }
    int32_t k = Cache_.Find(fileName);
    // An entry found at an index above 0 is overwritten in place; otherwise a new entry is added.
    if (k > 0) {
        Cache_.Images[static_cast<size_t>(k)] = std::move(thumb);
        AddCachePixmap(k);
    } else {
        k = AddCachePixmap(Cache_.Add(fileName, std::move(thumb)));
    }
    QListWidget* list = game ? LV_Games : LV_Jigs;
    // Every item with that exact name in the matching list is pointed at the slot, then the list
    // repaints.
    for (int i = 0; i < list->count(); ++i) {
        if (FileOf(list->item(i)) == fileName)
            SetItemImage(list->item(i), k);
    }
    list->viewport()->update();
}

// ---------------------------------------------------------------- commands

void TDirView::OkCommand()
{
    // An empty or blank field does nothing.
    const std::string field = TrimText(Field());
    if (field.empty())
        return;
    const bool open = DirViewMode == MODE_OPEN;
    // Opening a jigsaw from a list tab only switches to the level page; the next OK, from that
    // page, opens it. A saved game opens directly.
    if (open && PC_Pages->currentWidget() != Level && !HasExtension(field, g.Files.sSolveExt)) {
        // The player sees the cutting choices before a jigsaw opens.
        PC_Pages->setCurrentWidget(Level);
        return;
    }
    if (!open) {
        const TComposedPath c = Composed();
        // The normalised name is shown before it is checked, so a warning matches what the player
        // sees.
        SetField(c.Field);
        const TNameCheck check = CheckSaveName(c.Field);
        if (check != NAME_OK) {
            ShowMsg(g, Text(check == NAME_EMPTY ? "MS_EnterFileName" : "MS_InvalidFileName"),
                    MSG_OK | MSG_ICONWARNING);
            return;
        }
    }
    SelPath_ = Composed().Path;
    if (open) {
        // The file is read again, so OK's state reflects its current contents; when reading fails
        // OK is disabled and nothing opens.
        ShowSelection(true);
        if (!B_Ok->isEnabled())
            return;
        if (!IsRegularFile(SelPath_)) {
            ShowMsg(g, LangFormat(Text("MS_CantFindFile"), {E_FileName->text().toStdString()}),
                    MSG_OK | MSG_ICONWARNING);
            return;
        }
        // The seed is trimmed in place before closing.
        E_Seed->setText(QString::fromStdString(TrimText(E_Seed->text().toStdString())));
        Finish(true);
        return;
    }
    std::error_code ec;
    // An existing save target needs the player's consent to be overwritten; an error from exists
    // counts as no file.
    if (fs::exists(SelPath_, ec)) {
        const int answer =
            ShowMsg(g, LangFormat(Text("Q_OverwriteFile"), {E_FileName->text().toStdString()}),
                    MSG_OKCANCEL | MSG_ICONQUESTION);
        if (answer != ANSWER_OK)
            return;
    }
    Finish(true);
}

void TDirView::Finish(bool ok)
{
    // Stops the loader before closing; Execute then reads the result and SelPath_.
    T_AddItem->stop();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void TDirView::reject()
{
    // Cancel, Escape and closing the window all pass through here, so the loader stops for each.
    T_AddItem->stop();
    QDialog::reject();
}

void TDirView::DeleteFile(const std::string& path, QListWidget* list)
{
    // DeleteListedFile removes the file and its cache entry. A failure warns the player; any other
    // result except done returns silently.
    const TDeleteResult r = DeleteListedFile(g, Cache_, path);
    const std::string name = FileNameOf(path);
    if (r == DELETE_FAILED) {
        ShowMsg(g, LangFormat(Text("MS_CantDeleteFile"), {name}), MSG_OK | MSG_ICONWARNING);
        return;
    }
    if (r != DELETE_DONE)
        return;
    // Items are matched by bare file name, and only the first match is removed.
    for (int i = 0; i < list->count(); ++i) {
        if (FileOf(list->item(i)) != name)
            continue;
        // The loader walks the lists by index: keep it on the same item.
        if ((list == LV_Games) == (LoadPhase != 0) && i <= LoadPos)
            --LoadPos;
        delete list->takeItem(i);
        break;
    }
}

void TDirView::SelectAfterDelete(QListWidget* list, int k)
{
    // IndexAfterDelete picks a row from the removed row and the new count; a negative result means
    // the list is empty, and the field is cleared.
    const int index = IndexAfterDelete(k, list->count());
    if (index >= 0) {
        SelectItem(list, list->item(index));
        list->scrollToItem(list->item(index));
        SetField(FileOf(list->item(index)));
    } else {
        E_FileName->clear();
    }
    ShowSelection(true);
}

void TDirView::DeleteJigsawCommand()
{
    QListWidgetItem* item = Selected(LV_Jigs);
    if (!item)
        return;
    const int k = LV_Jigs->row(item);
    const std::string caption = Caption(item);
    const std::string file = FileOf(item);
    // Jigsaws found by IsDistJig cannot be deleted and get the can't-delete warning instead.
    if (IsDistJig(g.Files, file)) {
        ShowMsg(g, LangFormat(Text("MS_CantDeleteFile"), {caption}), MSG_OK | MSG_ICONWARNING);
        return;
    }
    const std::string path = g.Files.sUserJigDir + file;
    // A file that has already gone is skipped silently, with no question asked.
    if (!IsRegularFile(path))
        return;
    if (ShowMsg(g, LangFormat(Text("Q_DeleteFile"), {caption}), MSG_OKCANCEL | MSG_ICONQUESTION) !=
        ANSWER_OK)
        return;
    DeleteFile(path, LV_Jigs);
    // The selection is re-picked only when opening, because the jigsaw list stays empty in save
    // mode.
    if (DirViewMode == MODE_OPEN)
        SelectAfterDelete(LV_Jigs, k);
}

void TDirView::DeleteAllJigsawsCommand()
{
    if (ShowMsg(g, Text("Q_DelAllJigs"), MSG_YESNO | MSG_ICONQUESTION) != ANSWER_YES)
        return;
    // JigsawsToDeleteAll decides which files go; each one is also removed from the list.
    for (const std::string& name : JigsawsToDeleteAll(g))
        DeleteFile(g.Files.sUserJigDir + name, LV_Jigs);
    // The selection is kept if its file survived; otherwise the first remaining jigsaw is taken,
    // or the field is cleared when none remain.
    QListWidgetItem* item = Selected(LV_Jigs);
    if (!item && LV_Jigs->count() > 0) {
        item = LV_Jigs->item(0);
        SelectItem(LV_Jigs, item);
    }
    if (item)
        SetField(FileOf(item));
    else
        E_FileName->clear();
    ShowSelection(true);
}

void TDirView::DeleteGameCommand()
{
    QListWidgetItem* item = Selected(LV_Games);
    if (!item)
        return;
    const int k = LV_Games->row(item);
    const std::string caption = Caption(item);
    // Unlike jigsaws, every listed game may be deleted.
    const std::string path = g.Files.sSolveDir + FileOf(item);
    if (!IsRegularFile(path))
        return;
    if (ShowMsg(g, LangFormat(Text("Q_DeleteFile"), {caption}), MSG_OKCANCEL | MSG_ICONQUESTION) !=
        ANSWER_OK)
        return;
    DeleteFile(path, LV_Games);
    if (DirViewMode == MODE_OPEN)
        SelectAfterDelete(LV_Games, k);
}

void TDirView::DeleteAllGamesCommand()
{
    if (ShowMsg(g, Text("Q_DelAllGames"), MSG_YESNO | MSG_ICONQUESTION) != ANSWER_YES)
        return;
    // Lists the folder again rather than the list, so game files not shown in the list are deleted
    // too.
    if (const auto names = ListFilesByExt(g.Files.sSolveDir, g.Files.sSolveExt, false)) {
        for (const std::string& name : *names)
            DeleteFile(g.Files.sSolveDir + name, LV_Games);
    }
    // The name field must not go on naming a file that is gone.
    if (DirViewMode == MODE_OPEN && PC_Pages->currentWidget() == TS_Games) {
        E_FileName->clear();
        ShowSelection(true);
    }
}

void TDirView::ExtraClicked()
{
    if (!OnExtraJigsaws)
        return;
    // The loader is paused during the hook, and FirstDnJig is cleared first, so only a jigsaw
    // named during this call counts.
    T_AddItem->stop();
    FirstDnJig.clear();
    OnExtraJigsaws();
    // The hook may name the download rather than the jigsaw it became.
    std::string jig = FirstDnJig;
    if (!jig.empty() && !HasExtension(jig, g.Files.sJigExt))
        jig = FolderOf(jig) + RemoveNameExt(FileNameOf(jig)) + g.Files.sJigExt;
    // If no such file exists, the loader resumes on the current lists without refilling them.
    if (!IsRegularFile(jig)) {
        T_AddItem->start();
        return;
    }
    // Refilling restarts the loader and lists the new jigsaw, which is then selected and shown.
    FillLists();
    for (int i = 0; i < LV_Jigs->count(); ++i) {
        QListWidgetItem* item = LV_Jigs->item(i);
        if (SamePath(g.Files.sUserJigDir + FileOf(item), jig)) {
            SelectItem(LV_Jigs, item);
            LV_Jigs->scrollToItem(item);
            SetField(FileOf(item));
            ShowSelection(true);
            break;
        }
    }
}

void TDirView::HelpClicked()
{
    // The help page is picked by mode; without a help hook nothing happens.
    if (OnHelp)
        OnHelp(DirViewMode == MODE_SAVE ? "save.htm" : "open.htm");
}

std::string TDirView::SeedText() const
{
    // A hidden panel gives an empty seed even if text remains in the field.
    if (P_Seed->isHidden())
        return {};
    return TrimText(E_Seed->text().toStdString());
}

// ---------------------------------------------------------------- events

void TDirView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        HelpClicked();
        return;
    }
    // Enter is the OK button wherever the focus is, in both modes alike, not
    // whichever button last had the focus (Qt's default-button rule). The
    // lists take it first and act on their selection.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad flag is ignored, so keypad Enter counts as a plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        // Enter is swallowed even when OK is hidden or disabled, so it never falls through to
        // another button.
        if (B_Ok->isVisible() && B_Ok->isEnabled())
            B_Ok->click();
        return;
    }
    // Other keys, Escape among them, keep QDialog's handling.
    QDialog::keyPressEvent(event);
}

void TDirView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The keys come here at once, even when another window of the game (the
    // quick help, say) had them when the dialog opened.
    raise();
    activateWindow();
}

bool TDirView::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+click anywhere on the button bar toggles the seed panel. The press still reaches the
    // bar.
    if (watched == P_ButBar && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier)
            P_Seed->setVisible(P_Seed->isHidden());
        return false;
    }
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list && (list == LV_Jigs || list == LV_Games)) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter in a list takes its selection, then runs OK, before the dialog's own Enter
            // handling sees the key.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ListClicked(list);
                OkCommand();
                return true;
            }
            if (key == Qt::Key_Delete) {
                // Delete acts on the list it is pressed in.
                if (list == LV_Jigs)
                    DeleteJigsawCommand();
                else
                    DeleteGameCommand();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const int key = k->key();
            // Any other key, such as an arrow that moved the selection, refreshes the preview on
            // release. Auto-repeat releases are skipped, so a held key refreshes it once, when let
            // go.
            if (!k->isAutoRepeat() && key != Qt::Key_Return && key != Qt::Key_Enter &&
                key != Qt::Key_Delete && key != Qt::Key_F1)
                ListClicked(list);
        }
    }
    // Every other event goes on unchanged.
    return QDialog::eventFilter(watched, event);
}
