// The options dialog: auto save, sound, play scheme, the looks of the
// pieces, the language and the download source, on six pages. Created once
// and kept; the Options command loads it from the settings each time.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <string>

#include "app/options.h"
#include "base/mybmp.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
struct TGame;

class TF_Options : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Options(TGame& g, QWidget* parent = nullptr);

    // The Options command: the controls from the settings, the dialog shown
    // modally and, on OK, the values applied (ApplyOptions). True on OK.
    bool Execute();
    // What Execute does before showing the dialog: the controls from the
    // settings, the language list scanned and the current one chosen.
    void Load();
    // Texts of the loaded language.
    void Translate();

    // The controls as values, and back (the key lists and the play check
    // boxes, the looks and the rest; the language list keeps sSelLang).
    TOptionsValues Values() const;
    void SetValues(const TOptionsValues& v);

    // Opens a help page; set by the owner.
    std::function<void(const std::string& page)> OnHelp;
    // Opens the colour picker for the wood colour with the swatch's colour;
    // live choices go to the given function. True on OK with the colour
    // picked. Set by the owner; without it the swatch does nothing.
    std::function<bool(int& colour, const std::function<void(int)>& live)> OnPickWoodColor;
    // The help page of the page shown.
    std::string HelpPage() const;
    // Shows or hides the test panel, as Ctrl+Shift and a press on the form do.
    void ToggleTestPanel();
    // The language chosen in the list (its file base name).
    const std::string& SelectedLanguage() const { return sSelLang; }

    QFrame* P_Form = nullptr;
    QToolButton* B_Help = nullptr;
    QTabWidget* PC_Pages = nullptr;
    QPushButton* B_Ok = nullptr;
    QPushButton* B_Cancel = nullptr;
    QFrame* P_Test = nullptr;
    QLabel* L_TestThumbPath = nullptr;
    QLineEdit* E_TestThumbPath = nullptr;
    QLabel* L_TestSiteJigsawsDir = nullptr;
    QLineEdit* E_TestSiteJigsawsDir = nullptr;

    QWidget* TS_AutoSave = nullptr;
    QCheckBox* CB_AutoSave = nullptr;
    QLabel* L_AutoInterval = nullptr;
    QSlider* SB_AutoChange = nullptr;

    QWidget* TS_Sound = nullptr;
    QLabel* I_Sound = nullptr;
    QCheckBox* CB_SoundPlay = nullptr;

    QWidget* TS_Play = nullptr;
    QLabel* L_PlayModes = nullptr;
    QComboBox* CB_PlayModes = nullptr;
    QLabel* L_PlayRotCW = nullptr;
    QComboBox* CB_PlayRotCW = nullptr;
    QLabel* L_PlayRotCCW = nullptr;
    QComboBox* CB_PlayRotCCW = nullptr;
    QLabel* L_PlayMoveOW = nullptr;
    QComboBox* CB_PlayMoveOW = nullptr;
    QLabel* I_MouseRotCW = nullptr;
    QLabel* I_MouseRotCCW = nullptr;
    QLabel* I_MouseMoveOW = nullptr;
    QCheckBox* CB_PlaySingleWin = nullptr;
    QCheckBox* CB_PlayClickToDrag = nullptr;
    QLabel* L_StuckKoef = nullptr;
    QSlider* SB_StuckKoef = nullptr;

    QWidget* TS_Visual = nullptr;
    QGroupBox* GB_VisualEmboss = nullptr;
    QRadioButton* RB_VisualEmboss[4] = {};
    QGroupBox* GB_VisualWood = nullptr;
    QRadioButton* RB_VisualWood[3] = {};
    QToolButton* S_ViewWoodColor = nullptr;
    QCheckBox* CB_VisualShowJoin = nullptr;
    QFrame* P_Shape = nullptr;
    QLabel* I_ViewEmboss = nullptr;

    QWidget* TS_Lang = nullptr;
    QLabel* L_LangListCap = nullptr;
    QListWidget* LV_LangList = nullptr;
    QLabel* L_LangName = nullptr;
    QLabel* L_LangAuthor = nullptr;
    QLabel* L_LangNoHelp = nullptr;

    QWidget* TS_Dn = nullptr;
    QLabel* L_DnSrcCap = nullptr;
    QComboBox* CB_DnSrc = nullptr;
    QCheckBox* CB_UseSecure = nullptr;
    QLabel* L_SecureMethodCap = nullptr;
    QComboBox* CB_SecureMethod = nullptr;

    // The looks preview as last drawn (the sample piece on grey).
    const TMyBmp& PreviewBitmap() const { return viewTarget_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildForm();
    QWidget* BuildAutoSavePage();
    QWidget* BuildSoundPage();
    QWidget* BuildPlayPage();
    QWidget* BuildVisualPage();
    QWidget* BuildLangPage();
    QWidget* BuildDnPage();
    void Activate();
    void FillLangList();
    void LangSelected();
    void PlayModeChosen(int index);
    void PlayControlsChanged();
    void ShowScheme(const TOptionsValues& v);
    void ShowIntervals();
    void RedrawPreview();
    void SetSwatch(int colour);
    void PickWoodColor();
    void OkClicked();

    TGame& g_;
    std::string sSelLang;
    bool loading_ = false;
    int woodColor_ = 0;
    TMyBmp viewMask_, viewPic_, viewTarget_;
};
