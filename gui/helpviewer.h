// The help: a folder of HTML pages per language, shown in our own viewer
// window. The main window's help host creates the viewer at the first
// request and reuses it; it never leaves its folder, and web links go to the
// desktop's browser.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <string>

class QPushButton;
class QUrl;
struct TGame;
struct LANG_P;

// The page every failed request falls back to.
inline constexpr const char* HELP_CONTENTS_PAGE = "cont-holvane.htm";

// A text browser that loads nothing from outside its folder: pages, pictures
// and style sheets must lie inside it (after links are resolved).
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit THelpBrowser(QWidget* parent = nullptr);
    void SetFolder(const QString& canonicalFolder) { folder_ = canonicalFolder; }
    const QString& Folder() const { return folder_; }
    // The canonical path of an existing file inside the folder, else empty.
    QString InsideFolder(const QString& path) const;
    // Resolves name against the page shown; nothing for what lies outside.
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QString folder_;
};

class THelpViewer : public QWidget {
    Q_OBJECT
  public:
    // keptGeometry, when given, is where the viewer takes its place and size
    // from and leaves them when hidden or freed, so a rebuilt viewer opens
    // where the last one was. It must outlive the viewer.
    explicit THelpViewer(QWidget* parent = nullptr, QByteArray* keptGeometry = nullptr);
    ~THelpViewer() override;

    // Shows page ("open.htm", optionally with "#anchor") of the folder. A
    // page that is missing, or whose name holds a path separator or "..",
    // shows the contents page instead; without one, the start page. A new
    // folder (another language) starts a fresh history.
    void ShowPage(const QString& folder, const QString& page,
                  const QString& startPage = QStringLiteral("index.html"));
    // The file name of the page shown, relative to the folder; empty for none.
    QString CurrentPage() const;

    void Back();
    void Forward();
    void Contents();
    // The buttons' texts in the loaded language.
    void Translate(const LANG_P& lang);

    THelpBrowser* Browser() const { return Browser_; }
    QPushButton* BackButton() const { return B_Back; }
    QPushButton* ForwardButton() const { return B_Forward; }
    QPushButton* ContentsButton() const { return B_Contents; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void OnAnchorClicked(const QUrl& url);
    void UpdateCaption();

    QByteArray* keptGeometry_ = nullptr;
    THelpBrowser* Browser_ = nullptr;
    QPushButton* B_Back = nullptr;
    QPushButton* B_Forward = nullptr;
    QPushButton* B_Contents = nullptr;
};

// The help viewer of one main window: one viewer window at a time, made at
// the first request and reused. The viewer may be parented to a dialog that
// is freed before the host; a later request then builds it anew in the place
// the last one had. The host frees the viewer, wherever it is parented.
class THelpHost {
  public:
    THelpHost() = default;
    ~THelpHost();
    THelpHost(const THelpHost&) = delete;
    THelpHost& operator=(const THelpHost&) = delete;

    // The viewer once it exists, else nullptr.
    THelpViewer* Viewer() const { return viewer_.data(); }
    // The viewer, made now when there is none, parented to owner when one
    // is given.
    THelpViewer* ViewerFor(QWidget* owner);
    // After a language change: the viewer's texts, and the page it shows
    // again from the new language's help.
    void Retranslate(TGame& g);

    // The texts a new viewer takes.
    void SetLanguage(const LANG_P& lang) { lang_ = &lang; }

  private:
    QPointer<THelpViewer> viewer_;
    QByteArray geometry_;
    const LANG_P* lang_ = nullptr;
};

// Shows a help page of the current language (g.Files.sHelpFile names the
// folder's start page) in the host's viewer. When that file does not exist
// nothing happens and the result is false, without a message. Otherwise the
// viewer (created now, or reused) shows the page, comes to the front and is
// activated; the result is true. The viewer belongs to the modal dialog that
// is up, if any, so that it takes input meanwhile; otherwise to parent when
// one is given.
bool ShowHelpTopic(THelpHost& help, TGame& g, const std::string& page, QWidget* parent = nullptr);
