/*
 * Shows help pages from one folder in a window whose browser refuses anything outside that folder.
 * THelpBrowser keeps the canonical folder and checks every page, picture and style sheet against
 * it through InsideFolder. THelpViewer wraps the browser with back, forward and contents buttons,
 * falls back to another page when a request fails, and sends web links to the desktop. THelpHost
 * owns a single viewer, moves it between owners and keeps its geometry across rebuilds.
 * ShowHelpTopic finds the help folder from the game's start file and brings the viewer forward;
 * ShowPage sets the folder before any check, since an empty folder rejects every path.
 */
#include "gui/helpviewer.h"

#include <QApplication>
#include <QByteArray>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/game.h"
#include "ui/lang.h"

namespace {

// Links with these schemes go to QDesktopServices in OnAnchorClicked; every other scheme is judged
// as a local file.
bool IsWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// Page names come from our own code, but a name that could leave the folder
// is refused all the same.
bool IsPlainPageName(const QString& name)
{
    // A name that passes, once joined to the folder with QDir::filePath, names an entry directly
    // in that folder. "a..b.htm" is refused too, because the test finds the two dots anywhere in
    // the name.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QChar(0));
}

} // namespace

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Every link goes through the viewer, which decides where it may lead.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Canonicalising resolves symbolic links and ".." before the prefix test, so a path that only
// looks inside the folder is rejected. The appended slash keeps a sibling such as "/help2/x" from
// matching the folder "/help". Directories and missing files give an empty result.
QString THelpBrowser::InsideFolder(const QString& path) const
{
    // An empty folder means no page has been shown yet, so nothing counts as inside.
    if (folder_.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(folder_ + QLatin1Char('/')))
        return {};
    return canonical;
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    // Relative names in a page are resolved against that page's URL. An empty QVariant tells the
    // browser that nothing was loaded.
    const QUrl url = source().resolved(name);
    if (!url.isLocalFile() || InsideFolder(url.toLocalFile()).isEmpty())
        return {};
    return QTextBrowser::loadResource(type, url);
}

// Qt::Window makes the viewer a top-level window even with a parent, so it has its own frame and
// stays tied to its owner.
THelpViewer::THelpViewer(QWidget* parent, QByteArray* keptGeometry)
    : QWidget(parent, Qt::Window), keptGeometry_(keptGeometry)
{
    setObjectName(QStringLiteral("THelpViewer"));
    setWindowTitle(QString::fromUtf8(PRODUCT_TITLE));

    B_Back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"), this);
    B_Back->setObjectName(QStringLiteral("B_Back"));
    B_Back->setToolTip(tr("Back (Alt+Left)"));
    B_Forward =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"), this);
    B_Forward->setObjectName(QStringLiteral("B_Forward"));
    B_Forward->setToolTip(tr("Forward (Alt+Right)"));
    B_Contents =
        new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), tr("Contents"), this);
    B_Contents->setObjectName(QStringLiteral("B_Contents"));
    // The buttons take focus only by Tab, so clicking one leaves keyboard focus in the page. None
    // of them becomes an auto-default button.
    for (QPushButton* b : {B_Back, B_Forward, B_Contents}) {
        b->setFocusPolicy(Qt::TabFocus);
        b->setAutoDefault(false);
    }
    // Both buttons start disabled; the browser's backwardAvailable and forwardAvailable signals
    // enable them once there is history.
    B_Back->setEnabled(false);
    B_Forward->setEnabled(false);

    Browser_ = new THelpBrowser(this);
    Browser_->setObjectName(QStringLiteral("TB_Page"));
    Browser_->setFrameShape(QFrame::NoFrame);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->setSpacing(6);
    buttons->addWidget(B_Back);
    buttons->addWidget(B_Forward);
    buttons->addSpacing(12);
    buttons->addWidget(B_Contents);
    buttons->addStretch(1);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addWidget(frame);
    layout->addWidget(Browser_, 1);

    connect(B_Back, &QPushButton::clicked, this, &THelpViewer::Back);
    connect(B_Forward, &QPushButton::clicked, this, &THelpViewer::Forward);
    connect(B_Contents, &QPushButton::clicked, this, &THelpViewer::Contents);
    connect(Browser_, &QTextBrowser::backwardAvailable, B_Back, &QWidget::setEnabled);
    connect(Browser_, &QTextBrowser::forwardAvailable, B_Forward, &QWidget::setEnabled);
    // The browser opens no links itself, so anchorClicked is the only way a click in a page
    // navigates.
    connect(Browser_, &QTextBrowser::anchorClicked, this, &THelpViewer::OnAnchorClicked);
    connect(Browser_, &QTextBrowser::sourceChanged, this, &THelpViewer::UpdateCaption);

    auto shortcut = [this](const QKeySequence& keys, void (THelpViewer::*slot)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &THelpViewer::Back);
    shortcut(QKeySequence(Qt::Key_Backspace), &THelpViewer::Back);
    shortcut(QKeySequence(Qt::Key_Back), &THelpViewer::Back);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), &THelpViewer::Forward);
    shortcut(QKeySequence(Qt::Key_Forward), &THelpViewer::Forward);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Home), &THelpViewer::Contents);
    // Closing a widget that is not deleted on close only hides it, so hideEvent stores the
    // geometry and the host can reuse the viewer.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

    // When there is no store, the store is empty, or Qt cannot restore what it holds, the window
    // opens at 860 by 680.
    if (!keptGeometry_ || keptGeometry_->isEmpty() || !restoreGeometry(*keptGeometry_))
        resize(860, 680);
}

// Geometry is saved here only while the viewer is shown; a hidden viewer already saved it in
// hideEvent.
THelpViewer::~THelpViewer()
{
    if (keptGeometry_ && isVisible())
        *keptGeometry_ = saveGeometry();
}

void THelpViewer::ShowPage(const QString& folder, const QString& page, const QString& startPage)
{
    // An empty canonical path means the folder does not exist, and the call then does nothing.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return;
    // The comparison must come before SetFolder, or a language switch could not be detected.
    const bool newFolder = canonicalFolder != Browser_->Folder();
    Browser_->SetFolder(canonicalFolder);

    QString name = page;
    QString fragment;
    // "open.htm#keys" splits into the name "open.htm" and the fragment "keys". A name without a
    // hash keeps an empty fragment.
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        fragment = name.mid(hash + 1);
        name.truncate(hash);
    }
    const QDir dir(canonicalFolder);
    // The fallback order is the requested page, then the contents page, then startPage, each of
    // which must be an existing file inside the folder. The anchor belongs only to the requested
    // page, so it is dropped on fallback.
    QString path = IsPlainPageName(name) ? Browser_->InsideFolder(dir.filePath(name)) : QString();
    if (path.isEmpty()) {
        fragment.clear();
        path = Browser_->InsideFolder(dir.filePath(QString::fromUtf8(HELP_CONTENTS_PAGE)));
    }
    if (path.isEmpty() && IsPlainPageName(startPage))
        path = Browser_->InsideFolder(dir.filePath(startPage));
    // When no page is found, the old page stays on screen, although the folder has already been
    // switched.
    if (path.isEmpty())
        return;

    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    Browser_->setSource(url);
    // History is cleared after the new page is set, so Back and Forward start disabled in the new
    // language.
    if (newFolder)
        Browser_->clearHistory();
    UpdateCaption();
}

QString THelpViewer::CurrentPage() const
{
    const QUrl url = Browser_->source();
    if (!url.isLocalFile() || Browser_->Folder().isEmpty())
        return {};
    // This gives a relative path such as "open.htm", without the anchor. Retranslate looks it up
    // again in the new language's folder.
    return QDir(Browser_->Folder()).relativeFilePath(url.toLocalFile());
}

void THelpViewer::Back()
{
    Browser_->backward();
}

void THelpViewer::Forward()
{
    Browser_->forward();
}

void THelpViewer::Contents()
{
    // This does nothing before a first page has set the folder. The default startPage is the last
    // fallback.
    if (!Browser_->Folder().isEmpty())
        ShowPage(Browser_->Folder(), QString::fromUtf8(HELP_CONTENTS_PAGE));
}

void THelpViewer::hideEvent(QHideEvent* event)
{
    // The geometry is stored at every hide, so the host's copy stays current even when the viewer
    // is later freed along with its parent dialog.
    if (keptGeometry_)
        *keptGeometry_ = saveGeometry();
    QWidget::hideEvent(event);
}

void THelpViewer::OnAnchorClicked(const QUrl& link)
{
    // A web link goes to the system handler. A local link must resolve to a file inside the
    // folder. Anything else is ignored.
    const QUrl url = Browser_->source().resolved(link);
    if (IsWebScheme(url.scheme())) {
        QDesktopServices::openUrl(url);
        return;
    }
    if (!url.isLocalFile())
        return;
    const QString path = Browser_->InsideFolder(url.toLocalFile());
    if (path.isEmpty())
        return; // a broken link, or one that would leave the help folder
    QUrl target = QUrl::fromLocalFile(path);
    // The canonical path replaces the clicked one, and the clicked anchor is carried over so the
    // browser scrolls to it.
    target.setFragment(url.fragment());
    Browser_->setSource(target);
}

void THelpViewer::UpdateCaption()
{
    // The caption reads "page title - product", or the product alone for a page without a title.
    const QString title = Browser_->documentTitle().trimmed();
    const QString product = QString::fromUtf8(PRODUCT_TITLE);
    setWindowTitle(title.isEmpty() ? product : title + QStringLiteral(" - ") + product);
}

void THelpViewer::Translate(const LANG_P& lang)
{
    // Each text is looked up under its key in the LS_EXTRA section of lang. The contents button
    // gets no tooltip here.
    auto text = [&lang](const char* key) {
        return QString::fromStdString(LangText(lang, LS_EXTRA, key));
    };
    B_Back->setText(text("HelpBack"));
    B_Back->setToolTip(text("HelpBackHint"));
    B_Forward->setText(text("HelpForward"));
    B_Forward->setToolTip(text("HelpForwardHint"));
    B_Contents->setText(text("HelpContents"));
}

// A QPointer reads as null once the viewer has been destroyed with a dialog, and deleting null
// does nothing.
THelpHost::~THelpHost()
{
    // The viewer may sit under a dialog that outlives this host; it must not
    // outlive the place it keeps its geometry in.
    delete viewer_.data();
}

THelpViewer* THelpHost::ViewerFor(QWidget* owner)
{
    // The first request builds the viewer with the host's geometry store and the language last
    // given.
    if (!viewer_) {
        viewer_ = new THelpViewer(owner, &geometry_);
        if (lang_)
            viewer_->Translate(*lang_);
    } else if (owner && viewer_->parentWidget() != owner) {
        // setParent hides the widget, so its geometry is saved before and restored after. The
        // window flags are passed again to keep it a top-level window, and the caller shows it
        // again.
        const QByteArray geometry = viewer_->saveGeometry();
        viewer_->setParent(owner, viewer_->windowFlags());
        viewer_->restoreGeometry(geometry);
    }
    return viewer_.data();
}

void THelpHost::Retranslate(TGame& g)
{
    // The language is kept even when there is no viewer, so a viewer made later is translated.
    lang_ = &g.Lang;
    if (!viewer_)
        return;
    viewer_->Translate(g.Lang);
    const QString page = viewer_->CurrentPage();
    const QFileInfo start(QString::fromStdString(g.Files.sHelpFile));
    // Only a visible viewer reloads. The relative page is looked up in the new folder, with the
    // contents page and then the start file as fallbacks.
    if (viewer_->isVisible() && !page.isEmpty() && start.isFile())
        viewer_->ShowPage(start.absolutePath(), page, start.fileName());
}

bool ShowHelpTopic(THelpHost& help, TGame& g, const std::string& page, QWidget* parent)
{
    // The language is set first, so a viewer built below in ViewerFor takes these texts.
    help.SetLanguage(g.Lang);
    const QFileInfo start(QString::fromStdString(g.Files.sHelpFile));
    if (g.Files.sHelpFile.empty() || !start.isFile())
        return false;
    // Help asked for from a modal dialog must be usable while the dialog is
    // up: a modal dialog blocks every window but its own children.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = parent;
    THelpViewer* viewer = help.ViewerFor(owner);
    viewer->ShowPage(start.absolutePath(), QString::fromStdString(page), start.fileName());
    // show() alone leaves a minimized window minimized; showNormal restores it first. raise and
    // activateWindow then bring it forward with focus.
    if (viewer->isMinimized())
        viewer->showNormal();
    else
        viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}
