// The download dialog: the jigsaws of the installed download list with their
// thumbnails, a mark on those already in the player's folder, and downloads
// of the selected one, the new ones or all. Each transfer runs on a worker
// thread, so the dialog stays responsive: the progress bar follows the
// bytes, Stop ends the transfer at once, and closing waits for it to end.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/dnsession.h"

struct TGame;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

class TF_Download : public QDialog {
    Q_OBJECT
  public:
    // client: the transfer client, or none (downloads are then not
    // available, and the dialog says so).
    TF_Download(TGame& g, std::unique_ptr<THttpClient> client, QWidget* parent = nullptr);
    ~TF_Download() override;

    // Download modes, in CB_DownMode's order.
    enum { MODE_SELECTED = 0, MODE_NEW = 1, MODE_ALL = 2 };

    bool ClientReady() const { return session_.Ready(); }
    // The transfer's site as the settings give it, with the test-only CA.
    std::string TestCaFile;
    // The two default sources offered when one fails (the build's hosts).
    std::vector<std::string> DefaultSources;
    // Opens a help page.
    std::function<void(const std::string&)> OnHelp;

    // The list as shown: the names, and whether each is in the player's
    // folder.
    std::vector<std::string> Names() const;
    bool Present(int index) const;
    bool Busy() const { return busy_; }

    // Runs the download of the current mode, as B_Download does.
    void RunDownload();

    QListWidget* LV_Downs = nullptr;
    QWidget* P_ControlBar = nullptr;
    QGroupBox* GB_DownThumb = nullptr;
    QLabel* I_DownThumb = nullptr;
    QProgressBar* PB_DownProgress = nullptr;
    QLabel* L_DownMode = nullptr;
    QComboBox* CB_DownMode = nullptr;
    QPushButton* B_Download = nullptr;
    QPushButton* B_Stop = nullptr;
    QPushButton* B_Ok = nullptr;
    QToolButton* B_Help = nullptr;

    // Texts of the loaded language.
    void Translate();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void Activate();
    void FillDownList();
    void RefreshDownStates();
    void SetItemPresent(int index, bool present);
    void ShowDownThumb(const std::string& name);
    void SelectionChanged();
    void SetBusy(bool on);
    bool CheckDownMode();
    bool LoadDnInfoRetry();
    int DownloadJigsaw(int index, bool showUnpackErrors);
    void RequestClose(int result);
    void Status(const char* key);
    int Warn(const TMessage& m, int flags = 0);
    std::string Text(const char* key) const;
    std::string ListDir() const;
    TDnSite SiteFromSettings() const;
    void Progress(int64_t expected, int64_t received);

    // Runs work on a worker thread while the dialog's events go on.
    template <class F> auto OffThread(F work) -> decltype(work());

    TGame& g_;
    TDnSession session_;
    std::string listDir_;
    std::vector<std::string> names_;
    std::vector<QImage> thumbs_; // per item, fitted into 180 x 135
    std::vector<bool> present_;
    bool firstActivation_ = true;
    bool busy_ = false;
    bool closing_ = false;
    int closeResult_ = 0;
    bool requestOk_ = true;
};
