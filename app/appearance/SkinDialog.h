// The current skin: the background picture, button styles, translucencies and colours.
#pragma once

#include <QDialog>

class QFileDialog;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Libraries/StoredTextList.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class TColorPanel;

// Colours are 0x00BBGGRR, as stored in skin files.
using TColor = std::uint32_t;

struct TSkinOptions
{
    TSkinOptions() { Reset(true); }
    // full: every field takes its default; otherwise only the colours do.
    void Reset(bool full);

    // Section "Skin_Main".
    bool UseBackPicture;
    std::string BackPictureFileTitle;
    bool StretchBackPicture;
    bool FitBeforeTileBackPicture;
    std::int32_t FadeBackPicture;
    std::int32_t RotateRGBackPicture;
    std::int32_t RotateGBBackPicture;
    std::int32_t RotateBRBackPicture;
    std::int32_t GammaBackPicture;
    std::int32_t ControlMarginTranslucency;
    std::int32_t ControlBackTranslucency;
    std::int32_t WindowMarginTranslucency;
    std::int32_t WindowBackTranslucency;
    std::int32_t WindowActiveFocusMarginTranslucency;
    std::int32_t WindowActiveFocusBackTranslucency;
    std::int32_t WindowInactiveFocusMarginTranslucency;
    std::int32_t WindowInactiveFocusBackTranslucency;
    std::int32_t WindowSelectionMarginTranslucency;
    std::int32_t WindowSelectionBackTranslucency;
    std::int32_t ScrollbarBackTranslucency;
    std::int32_t ScrollbarThumbMarginTranslucency;
    std::int32_t ScrollbarThumbBackTranslucency;
    std::string ToolbarButtonsStyle;
    std::string NonOvalButtonsStyle;
    bool HintPanelAsWindow;

    // Section "Skin_Colors", in the order of the file's keys.
    TColor FillingBackPictureColor;
    TColor FillingColor;
    TColor ButtonBriskMarginColor;
    TColor ButtonMarginColor;
    TColor ButtonBackColor;
    TColor ButtonTextColor;
    TColor ButtonTintColor;
    TColor ButtonHotTrackTintColor;
    TColor PushedBriskMarginColor;
    TColor PushedMarginColor;
    TColor PushedBackColor;
    TColor PushedTextColor;
    TColor PushedTintColor;
    TColor PushedHotTrackTintColor;
    TColor WindowBriskMarginColor;
    TColor WindowMarginColor;
    TColor WindowBackColor;
    TColor WindowTextColor;
    TColor WindowTintColor;
    TColor MouseMenuBackColor;
    TColor MouseMenuTextColor;
    TColor ActiveFocusBriskMarginColor;
    TColor ActiveFocusMarginColor;
    TColor ActiveFocusBackColor;
    TColor ActiveFocusTextColor;
    TColor ActiveFocusTintColor;
    TColor InactiveFocusBriskMarginColor;
    TColor InactiveFocusMarginColor;
    TColor InactiveFocusBackColor;
    TColor InactiveFocusTextColor;
    TColor InactiveFocusTintColor;
    TColor SelectionBriskMarginColor;
    TColor SelectionMarginColor;
    TColor SelectionBackColor;
    TColor SelectionTextColor;
    TColor SelectionTintColor;
    TColor GridColor;
    TColor ThumbTextColor;
    TColor DirsBackColor;
    TColor DirsTextColor;
    TColor LinksBackColor;
    TColor LinksTextColor;
    TColor ProgsBackColor;
    TColor ProgsTextColor;
    TColor DocsBackColor;
    TColor DocsTextColor;
    TColor FilesBackColor;
    TColor FilesTextColor;
};

// The current skin, alive for the whole run.
extern TSkinOptions SkinOptions;

// The skin dialog's own settings of the background picture: the smallest picture side that is
// stretched (-1: any) and the largest aspect skew in percent that is stretched (-1: any).
struct TBackPictureStretchRule
{
    std::int32_t MinStretchSize = 300;
    std::int32_t MaxSkewPercent = 120;
};
extern TBackPictureStretchRule BackPictureStretchRule;

// The background picture file of a title: the title itself when it has a directory part,
// otherwise the file of that name in the options' "BackPictures" folder.
std::string BackPictureFullPath(const std::string &title);

// The items of the skin's drop-down lists, which are also the values a skin file may hold.
const std::vector<std::string> &TranslucencyItems();
const std::vector<std::string> &RotationItems();
const std::vector<std::string> &GammaItems();
const std::vector<std::string> &ToolbarButtonsStyleItems();
const std::vector<std::string> &NonOvalButtonsStyleItems();
const std::vector<std::string> &MinStretchSizeItems();
const std::vector<std::string> &MaxSkewItems();

// One colour of the skin: its key in "Skin_Colors", its field and its caption in the dialog.
struct TSkinColorRow
{
    const char *Key;
    TColor TSkinOptions::*Field;
    const char *Caption;
};
// The 48 colours in the order of the file's keys.
const std::vector<TSkinColorRow> &SkinColorRows();

// The name a skin is proposed to be saved as: the last skin's name, else the stock colour name
// of the window background, else "*".
std::string ProposedSkinName(const std::string &lastSkinName, TColor windowBackColor);
// What the dialog says of the background picture: empty when it is in use and readable.
std::string BackPictureState(const TSkinOptions &skin);
// The "Save as" dialog for a skin file, starting at the name: it knows the ".vds" suffix, so
// that the name it asks about before replacing is the one that will be written.
QFileDialog *NewSkinSaveDialog(QWidget *parent, const std::string &start);
// The question asked before a skin file that the save dialog did not ask about is replaced.
std::string ReplaceSkinQuestion(const std::string &path);

// The skin dialog: edits the current skin, every change taking effect at once; it also reads
// and writes skins in the program's options and in skin files, and builds the skins menu.
class TSkinForm : public QDialog
{
public:
    explicit TSkinForm(QWidget *parent);

    // The current skin from the list (the options, or a skin file when fromSkinFile).
    void ReadSkin(TStoredTextList &list, bool fromSkinFile);
    void WriteSkin(TStoredTextList &list, bool toSkinFile);
    // Opens the skins menu under the button; fullLoad: its skins load fully, else their colours.
    // Shown: "Failed to setup the \"Skins\" menu."
    void ShowMenu(QWidget *button, bool fullLoad);
    // Fills a menu with the skins menu's items (the menu is cleared first).
    void BuildMenu(QMenu *menu);
    // Loads a skin file (".vds" appended without an extension) into the current skin.
    void LoadSkin(const std::string &file);
    // Asks for a file name and saves the current skin there.
    void SaveAs();
    // Saves the current skin into the file (".vds" appended without an extension).
    void SaveSkinTo(const std::string &file);
    // Shows the dialog. Shown: "Failed to show skin options."
    void Dialog();
    // Lets the user choose a background picture. Shown: "Failed to load picture."
    void LoadPicture(bool fromDefaultFolder);
    // Makes the chosen picture the background picture.
    void ChoosePicture(const std::string &file);
    void RecommendColorRotateButtonClick();
    // Makes the main window show the current skin.
    void ApplySkin(bool reloadPicture);
    void GetSkinFromControls();
    void SetControlsFromSkin();
    // "Default": every field its default.
    void SetDefaultSkin();

    std::string LastSkinName;
    bool FullLoad = true;
    TStoredTextList SkinFiles;
    // Re-fits the viewer, re-applies the streams editor options and refocuses; set by the main
    // window.
    std::function<void()> OnSkinLoaded;
    // The file dialogs, replaceable for tests: the chosen file, or empty after Cancel.
    std::function<std::string(const std::string &start)> AskSaveFileName;
    std::function<std::string(const std::string &start)> AskPictureFileName;

    QTabWidget *Pages;
    QComboBox *ToolbarButtonsStyleComboBox;
    QComboBox *NonOvalButtonsStyleComboBox;
    QToolButton *HintPanelAsWindowButton;
    QCheckBox *AcceptBackPictureAutochangeCheckBox;
    QToolButton *UseBackPictureButton;
    QPushButton *ChangeButton;
    QPushButton *ViewButton;
    QLabel *BackPictureLabel;
    QToolButton *StretchPictureButton;
    QToolButton *FitBeforeTileButton;
    QComboBox *BackPictureMinStretchSizeComboBox;
    QComboBox *StretchBackPictureMaxSkewComboBox;
    QComboBox *FadeComboBox;
    QComboBox *RotateRGComboBox;
    QComboBox *RotateGBComboBox;
    QComboBox *RotateBRComboBox;
    QPushButton *ClearValuesButton;
    QPushButton *RecommendButton;
    QComboBox *GammaComboBox;
    // The thirteen translucency lists, in the order of the fields.
    std::vector<QComboBox *> TranslucencyComboBoxes;
    // The colour panels, in the order of SkinColorRows.
    std::vector<TColorPanel *> ColorPanels;
    QPushButton *OkayButton;

private:
    void BuildGeneralPage();
    void BuildBackPicturePage();
    void BuildTranslucencyPage();
    void BuildColorPages();
    void ConnectReactions();
    void ColorPanelMouseDown(TColorPanel *panel, QMouseEvent *event);
    void ColorPanelMouseUp(TColorPanel *panel, QMouseEvent *event);
    void ColorPanelChanged(TColorPanel *panel);
    void ControlChanged(int reaction);
    void ReadSkinGlobal(TStoredTextList &list);
    void ReadSkinMain(TStoredTextList &list);
    void ReadOlderKeys(TStoredTextList &list);

    bool updating = false;
    TColorPanel *pressedPanel = nullptr;
    bool panelDoubleClick = false;
};

// The skin dialog; created at start-up.
extern TSkinForm *SkinForm;
