/*
 * Shows the jigsaws listed in the thumbnail folder's jiglist.txt as an icon grid, marks those
 * whose file already exists in the player's jigsaw folder, and downloads the selected one, the
 * missing ones or all through the TDnSession. Each showing runs Activate, which resets the run
 * state and refills the list only when the list folder changed. A run first loads the site's
 * download info, offering the other default source on failure, then fetches jigsaws one by one.
 * Every session call goes through OffThread, so the dialog keeps handling events. A close
 * requested mid-run sets closing_ and stops the session, and the run then closes the dialog with
 * the stored result.
 */
#include "gui/download.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/game.h"
#include "app/paths.h"
#include "base/shell.h"
#include "base/text.h"
#include "files/settings.h"
#include "gui/hidpi.h"
#include "gui/icons.h"
#include "gui/msgbox.h"
#include "platform/canvas.h"
#include "platform/jpeg.h"
#include "ui/lang.h"

namespace {

// Small thumbnails fit in THUMB_W x THUMB_H. Each grid cell adds 16 pixels of margin (196 x 151),
// and the constructor adds one text line of height for the name.
constexpr int THUMB_W = 180, THUMB_H = 135;
constexpr int CELL_W = 196, CELL_H = 151;
// Width of the right-hand control panel. The large preview shrinks pictures above BIG_THUMB_W x
// BIG_THUMB_H and keeps their aspect.
constexpr int PANEL_W = 326;
constexpr int BIG_THUMB_W = 256, BIG_THUMB_H = 192;
constexpr int MARK_SIDE = 24;
const QColor SELECTION_COLOUR(0, 128, 255);

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Returns false, rather than throwing, for a missing path, a directory or any filesystem error.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The "already yours" mark: a white tick on a green disc, at ratio.
QImage MakeMark(qreal ratio)
{
    return DrawnImage(QSize(MARK_SIDE, MARK_SIDE), ratio, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(40, 150, 60));
        p.drawEllipse(QRectF(1, 1, MARK_SIDE - 2, MARK_SIDE - 2));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{6.5, 12.5}, {10.5, 16.5}, {17.5, 8.0}};
        p.drawPolyline(tick, 3);
    });
}

// A thumbnail fitted into 180 x 135 as the open dialog fits them, or the
// white placeholder with its frame when there is none.
QImage FittedThumb(const std::string& path)
{
    TMyBmp bmp;
    if (Exists(path) && ImageLoadJpeg(bmp, path, nullptr) && bmp.width > 0) {
        const QImage img = QImageFromBmp(bmp);
        int w = bmp.width, h = bmp.height;
        // Only larger pictures shrink; smaller ones stay as they are. Height is fitted first and
        // width then clamps it: 400 x 300 gives 180 x 135, 300 x 400 gives 101 x 135, and 800 x
        // 200 first gives 540 wide, so it becomes 180 x 45.
        if (w > THUMB_W || h > THUMB_H) {
            int fw = w * THUMB_H / h, fh = THUMB_H;
            if (fw > THUMB_W) {
                fw = THUMB_W;
                fh = h * THUMB_W / w;
            }
            // The max with 1 keeps a very thin picture from scaling to a zero side.
            return img.scaled(std::max(fw, 1), std::max(fh, 1), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
        }
        return img;
    }
    // The placeholder also stands in for a missing, unreadable or zero-width JPEG.
    QImage blank(THUMB_W, THUMB_H, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QPainter p(&blank);
    p.setPen(Qt::black);
    p.drawRect(0, 0, THUMB_W - 1, THUMB_H - 1);
    return blank;
}

} // namespace

// Runs work on a new thread while a local event loop keeps the dialog's events going, so Stop,
// close and progress updates are handled during a transfer. The worker posts quit to the loop as a
// queued call; it waits in the GUI thread's queue, so it is not lost even if posted before exec
// starts. join then reaps the thread, and the result, which is set by then, is moved out.
template <class F> auto TF_Download::OffThread(F work) -> decltype(work())
{
    std::optional<decltype(work())> result;
    QEventLoop loop;
    std::thread worker([&] {
        result.emplace(work());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return std::move(*result);
}

// DefaultSources starts as the first two DN_SOURCES entries, the pair LoadDnInfoRetry switches
// between.
TF_Download::TF_Download(TGame& g, std::unique_ptr<THttpClient> client, QWidget* parent)
    : QDialog(parent), DefaultSources{DN_SOURCES[0], DN_SOURCES[1]}, g_(g),
      session_(std::move(client))
{
    setObjectName(QStringLiteral("TF_Download"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    LV_Downs = new QListWidget(this);
    LV_Downs->setObjectName(QStringLiteral("LV_Downs"));
    LV_Downs->setViewMode(QListView::IconMode);
    LV_Downs->setIconSize(QSize(THUMB_W, THUMB_H));
    // Cell height adds one font line so the name fits under the icon.
    LV_Downs->setGridSize(QSize(CELL_W, CELL_H + fontMetrics().height()));
    LV_Downs->setMovement(QListView::Static);
    LV_Downs->setResizeMode(QListView::Adjust);
    LV_Downs->setUniformItemSizes(true);
    LV_Downs->setWordWrap(false);
    LV_Downs->setTextElideMode(Qt::ElideRight);
    LV_Downs->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_Downs->setMinimumWidth(200);
    QPalette pal = LV_Downs->palette();
    pal.setColor(QPalette::Highlight, SELECTION_COLOUR);
    LV_Downs->setPalette(pal);
    connect(LV_Downs, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // A double click downloads only in the selected-jigsaw mode, and never during a run.
    connect(LV_Downs, &QListWidget::itemDoubleClicked, this, [this] {
        if (!busy_ && CB_DownMode->currentIndex() == MODE_SELECTED)
            RunDownload();
    });

    P_ControlBar = new QWidget(this);
    P_ControlBar->setObjectName(QStringLiteral("P_ControlBar"));
    P_ControlBar->setFixedWidth(PANEL_W);
    GB_DownThumb = new QGroupBox(P_ControlBar);
    GB_DownThumb->setObjectName(QStringLiteral("GB_DownThumb"));
    QFont bold = GB_DownThumb->font();
    bold.setBold(true);
    GB_DownThumb->setFont(bold);
    QPalette navy = GB_DownThumb->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    GB_DownThumb->setPalette(navy);
    I_DownThumb = new QLabel(GB_DownThumb);
    I_DownThumb->setObjectName(QStringLiteral("I_DownThumb"));
    I_DownThumb->setFixedSize(BIG_THUMB_W, BIG_THUMB_H);
    I_DownThumb->setAlignment(Qt::AlignCenter);
    auto* thumbLayout = new QVBoxLayout(GB_DownThumb);
    thumbLayout->addWidget(I_DownThumb, 0, Qt::AlignCenter);

    PB_DownProgress = new QProgressBar(P_ControlBar);
    PB_DownProgress->setObjectName(QStringLiteral("PB_DownProgress"));
    PB_DownProgress->setTextVisible(false);
    L_DownMode = new QLabel(P_ControlBar);
    L_DownMode->setObjectName(QStringLiteral("L_DownMode"));
    CB_DownMode = new QComboBox(P_ControlBar);
    CB_DownMode->setObjectName(QStringLiteral("CB_DownMode"));
    L_DownMode->setBuddy(CB_DownMode);
    B_Download = new QPushButton(P_ControlBar);
    B_Download->setObjectName(QStringLiteral("B_Download"));
    B_Download->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    B_Stop = new QPushButton(P_ControlBar);
    B_Stop->setObjectName(QStringLiteral("B_Stop"));
    B_Stop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    B_Ok = new QPushButton(P_ControlBar);
    B_Ok->setObjectName(QStringLiteral("B_Ok"));
    B_Help = new QToolButton(P_ControlBar);
    B_Help->setObjectName(QStringLiteral("B_Help"));
    B_Help->setIcon(HelpIcon());
    B_Help->setIconSize(QSize(28, 28));
    B_Help->setAutoRaise(true);
    B_Help->setFocusPolicy(Qt::NoFocus);

    auto* panel = new QVBoxLayout(P_ControlBar);
    panel->setContentsMargins(8, 0, 0, 0);
    panel->addWidget(GB_DownThumb);
    panel->addWidget(PB_DownProgress);
    panel->addSpacing(8);
    panel->addWidget(L_DownMode);
    panel->addWidget(CB_DownMode);
    auto* run = new QHBoxLayout;
    run->addWidget(B_Download);
    run->addWidget(B_Stop);
    panel->addLayout(run);
    panel->addStretch(1);
    auto* exit = new QHBoxLayout;
    exit->addWidget(B_Help);
    exit->addStretch(1);
    exit->addWidget(B_Ok);
    panel->addLayout(exit);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(LV_Downs, 1);
    layout->addWidget(P_ControlBar);

    connect(B_Download, &QPushButton::clicked, this, &TF_Download::RunDownload);
    // Stop is sent only when a client exists. The run's loops then see Stopping and end.
    connect(B_Stop, &QPushButton::clicked, this, [this] {
        if (session_.Ready())
            session_.Stop();
    });
    // OK goes through RequestClose as well, so it waits for a running transfer just as Cancel
    // does.
    connect(B_Ok, &QPushButton::clicked, this, [this] { RequestClose(QDialog::Accepted); });
    connect(B_Help, &QToolButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp("download.htm");
    });

    // Progress comes from the worker thread; the bar is the GUI thread's.
    session_.SetProgress([this](int64_t expected, int64_t received) {
        QMetaObject::invokeMethod(
            this, [this, expected, received] { Progress(expected, received); },
            Qt::QueuedConnection);
    });
    // Translate fills the mode box before any mode is chosen. SetBusy(false) then hides the
    // progress bar and enables the list and the download button.
    Translate();
    SetBusy(false);
}

TF_Download::~TF_Download() = default;

std::string TF_Download::Text(const char* key) const
{
    return LangText(g_.Lang, LS_DOWNLOAD, key);
}

void TF_Download::Translate()
{
    setWindowTitle(Q(Text("FormCaption")));
    L_DownMode->setText(Q(Text("L_DownMode")));
    // clear empties the box and drops its current index, so the chosen mode is saved across the
    // refill. On the first call the saved value is -1, which Activate later replaces.
    const int mode = CB_DownMode->currentIndex();
    CB_DownMode->clear();
    for (const char* key : {"DownMode0", "DownMode1", "DownMode2"})
        CB_DownMode->addItem(Q(Text(key)));
    CB_DownMode->setCurrentIndex(mode);
    B_Download->setText(Q(Text("B_Download")));
    B_Stop->setText(Q(Text("B_Stop")));
    B_Ok->setText(Q(Text("B_Ok")));
}

std::string TF_Download::ListDir() const
{
    // A thumbnail path from the options overrides the default folder. A trailing slash is added so
    // names can be appended directly.
    std::string dir = g_.Opt.ThumbPath.empty() ? g_.Files.sThumbDir : g_.Opt.ThumbPath;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

TDnSite TF_Download::SiteFromSettings() const
{
    TDnSite s;
    s.host = g_.Opt.sDnSrc;
    s.secure = g_.Opt.bUseSecure != 0;
    s.secureMethod = g_.Opt.iSecureMethodInd;
    s.siteDir = g_.Opt.SiteJigsawsDir;
    s.caFile = TestCaFile;
    return s;
}

std::vector<std::string> TF_Download::Names() const
{
    return names_;
}

bool TF_Download::Present(int index) const
{
    // Any out-of-range index reads as not present.
    return index >= 0 && index < static_cast<int>(present_.size()) && present_[index];
}

void TF_Download::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Activate();
}

void TF_Download::Activate()
{
    // Only the first showing sizes the dialog to four fifths of the screen's available area,
    // centres it and picks the new-jigsaws mode. Later showings keep the player's size, place and
    // mode.
    if (firstActivation_) {
        firstActivation_ = false;
        if (QScreen* screen = this->screen()) {
            const QRect work = screen->availableGeometry();
            resize(work.width() * 4 / 5, work.height() * 4 / 5);
            move(work.center() - rect().center());
        }
        CB_DownMode->setCurrentIndex(MODE_NEW);
    }
    if (CB_DownMode->currentIndex() < 0)
        CB_DownMode->setCurrentIndex(MODE_NEW);
    // Every showing clears what the previous visit left: a pending close and its result, the batch
    // stop flag, and the record of the first downloaded jigsaw.
    closing_ = false;
    closeResult_ = 0;
    requestOk_ = true;
    session_.BeginVisit();
    g_.Files.sFirstDnJig.clear();
    Translate();
    I_DownThumb->hide();
    GB_DownThumb->setTitle(QString());
    SetBusy(false);
    // FillDownList refills only when the folder changed, so the marks are checked again against
    // the player's folder on every showing.
    FillDownList();
    RefreshDownStates();
    if (LV_Downs->count() > 0 && LV_Downs->currentRow() < 0)
        LV_Downs->setCurrentRow(0);
    SelectionChanged();
    LV_Downs->setFocus();
    // Posting the warning through a zero timer lets the dialog appear first. The warning is
    // skipped if the dialog was closed in between.
    if (!session_.Ready())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                Warn(TMessage::Keyed("Download", "MS_TcpNotInstalled", {}, MSG_ICONWARNING));
        });
}

void TF_Download::FillDownList()
{
    const std::string dir = ListDir();
    // The folder is compared in lower case, so the same folder written in another case counts as
    // unchanged, and the list, its thumbnails and its marks are kept.
    if (LowerAscii(dir) == listDir_)
        return;
    listDir_ = LowerAscii(dir);
    LV_Downs->clear();
    names_.clear();
    thumbs_.clear();
    present_.clear();
    // Each nonblank line, trimmed and lowered, becomes one item. names_, thumbs_, present_ and the
    // list rows stay index-aligned, which SetItemPresent and the download code rely on.
    for (const std::string& line : ReadNameList(dir + "jiglist.txt")) {
        const std::string name = LowerAscii(TrimText(line));
        if (name.empty())
            continue;
        names_.push_back(name);
        thumbs_.push_back(FittedThumb(dir + name + ".jpg"));
        present_.push_back(false);
        auto* item = new QListWidgetItem(Q(name), LV_Downs);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Items start unmarked; RefreshDownStates sets their real state afterwards.
        SetItemPresent(static_cast<int>(names_.size()) - 1, false);
    }
}

void TF_Download::SetItemPresent(int index, bool present)
{
    if (index < 0 || index >= static_cast<int>(names_.size()))
        return;
    present_[index] = present;
    // The thumbnail centred at the bottom of its cell, the mark over its
    // top-left corner; the cell has the screen's device pixels.
    const QImage& thumb = thumbs_[index];
    const qreal ratio = PictureRatio(LV_Downs);
    QPixmap cell = ClearPixmap(QSize(THUMB_W, THUMB_H), ratio);
    QPainter p(&cell);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 101 x 135 thumbnail sits at x 39, y 0, and a 180 x 45 one at x 0, y 90, so every picture
    // rests on the cell's bottom edge and the mark covers its top-left corner.
    const int x = (THUMB_W - thumb.width()) / 2, y = THUMB_H - thumb.height();
    p.drawImage(x, y, thumb);
    if (present)
        p.drawImage(x, y, MakeMark(ratio));
    p.end();
    LV_Downs->item(index)->setIcon(QIcon(cell));
}

void TF_Download::RefreshDownStates()
{
    for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
        // A jigsaw counts as present when its name plus the jigsaw extension is a regular file in
        // the player's folder. Only items whose state changed are redrawn.
        const bool present = Exists(g_.Files.sUserJigDir + names_[i] + g_.Files.sJigExt);
        if (present != present_[i])
            SetItemPresent(i, present);
    }
    // This also resets the title to the bare caption, dropping any status suffix.
    setWindowTitle(Q(Text("FormCaption")));
}

void TF_Download::ShowDownThumb(const std::string& name)
{
    I_DownThumb->hide();
    GB_DownThumb->setTitle(QString());
    const std::string path = ListDir() + name + ".jpg";
    TMyBmp bmp;
    // A missing or unreadable picture leaves the preview hidden and untitled.
    if (!Exists(path) || !ImageLoadJpeg(bmp, path, nullptr) || bmp.width <= 0)
        return;
    QImage img = QImageFromBmp(bmp);
    if (img.width() > BIG_THUMB_W || img.height() > BIG_THUMB_H)
        img = img.scaled(BIG_THUMB_W, BIG_THUMB_H, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    I_DownThumb->setPixmap(QPixmap::fromImage(img));
    I_DownThumb->show();
    GB_DownThumb->setTitle(Q(name));
}

void TF_Download::SelectionChanged()
{
    // During a run the selection follows the download, and DownloadJigsaw shows the preview
    // itself.
    if (busy_ || closing_)
        return;
    I_DownThumb->hide();
    const int row = LV_Downs->currentRow();
    if (row >= 0 && row < static_cast<int>(names_.size())) {
        ShowDownThumb(names_[row]);
        // The button is only ever enabled here; with no valid row it keeps its state.
        B_Download->setEnabled(true);
    }
    setWindowTitle(Q(Text("FormCaption")));
}

void TF_Download::SetBusy(bool on)
{
    busy_ = on;
    B_Download->setEnabled(!on);
    CB_DownMode->setEnabled(!on);
    LV_Downs->setEnabled(!on);
    B_Stop->setEnabled(on);
    PB_DownProgress->setVisible(on);
    // The bar is reset to 0 of 100 both when a run starts and when it ends.
    PB_DownProgress->setRange(0, 100);
    PB_DownProgress->setValue(0);
}

void TF_Download::Status(const char* key)
{
    setWindowTitle(Q(Text("FormCaption") + " - " + Text(key)));
}

void TF_Download::Progress(int64_t expected, int64_t received)
{
    // Queued progress that arrives after the run has ended is dropped.
    if (!busy_)
        return;
    // With a known size the bar counts in tenths of a percent: 500,000 of 2,000,000 bytes gives
    // 250 of 1000. received is clamped to expected, so the bar cannot pass its end. A zero or
    // negative size gives the busy bar.
    if (expected > 0) {
        PB_DownProgress->setRange(0, 1000);
        PB_DownProgress->setValue(
            static_cast<int>(std::min<int64_t>(received, expected) * 1000 / expected));
    } else {
        PB_DownProgress->setRange(0, 0); // size unknown: a busy bar
    }
    Status("ProcReceivingData");
}

int TF_Download::Warn(const TMessage& m, int flags)
{
    // Passing 0 for flags uses the message's own buttons and icon. The return is the player's
    // answer.
    return ShowMessageBox(this, BreakLines(MessageText(g_.Lang, m)), flags ? flags : m.flags);
}

bool TF_Download::CheckDownMode()
{
    auto warn = [this](const char* key) {
        Warn(TMessage::Keyed("Download", key, {}, MSG_ICONWARNING));
        return false;
    };
    // An empty list fails every mode. The new mode also needs at least one unmarked jigsaw, while
    // the all mode needs only a nonempty list.
    if (names_.empty())
        return warn("MS_ListEmpty");
    switch (CB_DownMode->currentIndex()) {
    case MODE_SELECTED:
        return LV_Downs->currentRow() >= 0 ? true : warn("MS_SelJigsaw");
    case MODE_NEW:
        for (bool present : present_)
            if (!present)
                return true;
        return warn("MS_NoNewJigs");
    default:
        return true;
    }
}

bool TF_Download::LoadDnInfoRetry()
{
    for (;;) {
        // Each pass reads the site from the settings again, so a source switched below takes
        // effect on the next try.
        session_.SetSite(SiteFromSettings());
        Status("ProcConnect");
        TMessage warning;
        const int32_t r = OffThread([&] { return session_.LoadDnInfo(warning); });
        Status("ProcDisconnect");
        if (r == DN_INFO_OK)
            return true;
        if (!warning.Empty())
            Warn(warning);
        // A close or Stop ends the retries without asking.
        if (closing_ || session_.Stopping())
            return false;
        const std::string other = OtherDnSource(g_.Opt.sDnSrc, DefaultSources);
        const TMessage ask = TMessage::Keyed("Download", "Q_TryAnotherDnSrc",
                                             {g_.Opt.sDnSrc, other}, MSG_YESNO | MSG_ICONQUESTION);
        // Saying yes stores the other source in the options and loops to try it; any other answer
        // returns false.
        if (Warn(ask) != ANSWER_YES)
            return false;
        // The other source stays the player's choice from now on.
        g_.Opt.sDnSrc = other;
    }
}

int TF_Download::DownloadJigsaw(int index, bool showUnpackErrors)
{
    // Returns 0 without a transfer for a bad index, a pending close, a stop, or when the site's
    // info is not loaded. A batch counts that 0 as no failure.
    if (index < 0 || index >= static_cast<int>(names_.size()) || closing_ || session_.Stopping() ||
        !session_.Info().bLoaded)
        return 0;
    const std::string name = names_[index];
    // The grid and the preview follow the jigsaw being fetched.
    LV_Downs->setCurrentRow(index);
    LV_Downs->scrollToItem(LV_Downs->item(index));
    ShowDownThumb(name);
    PB_DownProgress->setRange(0, 100);
    PB_DownProgress->setValue(0);
    // The downloaded file is named after the jigsaw, with the extension the site info gives.
    g_.Files.sDnFile = name + session_.Info().sExt;
    TDnFolders folders;
    folders.tempDir = g_.Files.sTempDir;
    folders.userJigDir = g_.Files.sUserJigDir;
    folders.jigExt = g_.Files.sJigExt;
    Status("ProcConnect");
    const TDnJigResult got =
        OffThread([&] { return session_.DownloadJigsaw(name, folders, showUnpackErrors); });
    Status("ProcDisconnect");
    g_.Files.sDnUrl = session_.LastAddress();
    // When requestOk_ becomes false, a batch in RunDownload stops after this jigsaw.
    requestOk_ = got.requestOk;
    if (!got.warning.Empty() && !closing_)
        Warn(got.warning);
    if (got.installed) {
        SetItemPresent(index, true);
        // Only the first jigsaw installed during this visit is recorded, because Activate clears
        // the record.
        if (g_.Files.sFirstDnJig.empty())
            g_.Files.sFirstDnJig = got.installedPath;
    }
    PB_DownProgress->setRange(0, 100);
    PB_DownProgress->setValue(0);
    return got.code;
}

void TF_Download::RunDownload()
{
    if (busy_ || !CheckDownMode())
        return;
    // Clears a previous Stop so this run's transfers go ahead.
    session_.ClearStop();
    requestOk_ = true;
    const int mode = CB_DownMode->currentIndex();
    if (mode == MODE_SELECTED) {
        const int row = LV_Downs->currentRow();
        if (row < 0)
            return;
        // Fetching a jigsaw that is already in the player's folder asks first; Cancel leaves
        // without starting.
        if (present_[row]) {
            const TMessage ask = TMessage::Keyed("Load/Save Form", "Q_OverwriteFile", {names_[row]},
                                                 MSG_OKCANCEL | MSG_ICONQUESTION);
            if (Warn(ask) != ANSWER_OK)
                return;
        }
        SetBusy(true);
        if (LoadDnInfoRetry())
            DownloadJigsaw(row, true);
    } else {
        SetBusy(true);
        int failed = 0;
        if (LoadDnInfoRetry()) {
            // New mode skips marked jigsaws and all mode fetches every item. The loop ends on
            // Stop, on a close, or on a failed request. Unpacking errors are not shown one by one;
            // failures are counted and reported once.
            for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
                if (session_.Stopping() || closing_)
                    break;
                if (mode == MODE_NEW && present_[i])
                    continue;
                if (DownloadJigsaw(i, false) != 0)
                    ++failed;
                if (!requestOk_)
                    break;
            }
        }
        SetBusy(false);
        if (failed > 0 && !closing_)
            Warn(TMessage::Keyed("Download", "MS_SomeFailed", {std::to_string(failed)},
                                 MSG_ICONWARNING));
    }
    SetBusy(false);
    setWindowTitle(Q(Text("FormCaption")));
    // A close requested during the run was deferred, and the dialog ends here with the stored
    // result.
    if (closing_)
        done(closeResult_);
}

void TF_Download::RequestClose(int result)
{
    if (busy_) {
        // The run ends once its transfer has; it closes the dialog then.
        closing_ = true;
        closeResult_ = result;
        session_.Stop();
        return;
    }
    std::error_code ec;
    // When not busy, the files at g_.Files.sThumbJpg and sJigListTxt are removed before the dialog
    // ends. Errors, such as a missing file, are ignored.
    std::filesystem::remove(g_.Files.sThumbJpg, ec);
    std::filesystem::remove(g_.Files.sJigListTxt, ec);
    done(result);
}

void TF_Download::closeEvent(QCloseEvent* event)
{
    // Closing the window during a run becomes a deferred Rejected close.
    if (busy_) {
        event->ignore();
        RequestClose(QDialog::Rejected);
        return;
    }
    QDialog::closeEvent(event);
}

void TF_Download::reject()
{
    // Escape and every other reject go through the same deferred close.
    RequestClose(QDialog::Rejected);
}

void TF_Download::keyPressEvent(QKeyEvent* event)
{
    // F1 opens the help page, and the key is consumed even when no help hook is set.
    if (event->key() == Qt::Key_F1) {
        if (OnHelp)
            OnHelp("download.htm");
        return;
    }
    QDialog::keyPressEvent(event);
}
