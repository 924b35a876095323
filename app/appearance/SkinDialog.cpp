// The current skin and its defaults, and the skin dialog with its controls and reactions.
#include "app/appearance/SkinDialog.h"

#include "Libraries/ColorDialog.h"
#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/Program.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The skin in use, read and written by the dialog's methods; GetSkinFromControls copies every
// control into it, and SetControlsFromSkin copies it back into the controls.
TSkinOptions SkinOptions;
// Holds the stretch limits that GetSkinFromControls takes from their two combo boxes;
// SetControlsFromSkin never writes these limits back into the controls.
TBackPictureStretchRule BackPictureStretchRule;
TSkinForm *SkinForm = nullptr;

// A title that is empty, or that holds a '/', comes back as it is; any other title is taken to be
// a file in the options directory's "BackPictures/" folder, so "sky.jpg" gives OptionsDirectory()
// + "BackPictures/sky.jpg".
std::string BackPictureFullPath(const std::string &title)
{
    if (title.empty() || title.find('/') != std::string::npos) return title;
    return OptionsDirectory() + "BackPictures/" + title;
}

// The colours are set on every call; only a full reset also puts back the background picture
// settings, the translucencies, the two button styles and the hint panel flag. Fade 70, gamma 100
// and scrollbar background 65 are the same values that SetControlsFromSkin passes as fallbacks.
void TSkinOptions::Reset(bool full)
{
    if (full) {
        UseBackPicture = false;
        BackPictureFileTitle.clear();
        StretchBackPicture = true;
        FitBeforeTileBackPicture = true;
        FadeBackPicture = 70;
        RotateRGBackPicture = RotateGBBackPicture = RotateBRBackPicture = 0;
        GammaBackPicture = 100;
        ControlMarginTranslucency = ControlBackTranslucency = 0;
        WindowMarginTranslucency = WindowBackTranslucency = 0;
        WindowActiveFocusMarginTranslucency = WindowActiveFocusBackTranslucency = 0;
        WindowInactiveFocusMarginTranslucency = WindowInactiveFocusBackTranslucency = 0;
        WindowSelectionMarginTranslucency = WindowSelectionBackTranslucency = 0;
        ScrollbarBackTranslucency = 65;
        ScrollbarThumbMarginTranslucency = ScrollbarThumbBackTranslucency = 0;
        ToolbarButtonsStyle = "Double oval";
        NonOvalButtonsStyle = "No edge";
        HintPanelAsWindow = false;
    }
    FillingBackPictureColor = 16777215;
    FillingColor = 14808565;
    ButtonBriskMarginColor = 10526880;
    ButtonMarginColor = 10526880;
    ButtonBackColor = 14149350;
    ButtonTextColor = 0;
    ButtonTintColor = 16777215;
    ButtonHotTrackTintColor = 14155775;
    PushedBriskMarginColor = 10526880;
    PushedMarginColor = 10526880;
    PushedBackColor = 11526625;
    PushedTextColor = 0;
    PushedTintColor = 15463930;
    PushedHotTrackTintColor = 14155775;
    WindowBriskMarginColor = 10526880;
    WindowMarginColor = 10526880;
    WindowBackColor = 16777215;
    WindowTextColor = 0;
    WindowTintColor = 0;
    MouseMenuBackColor = 8891065;
    MouseMenuTextColor = 15463930;
    ActiveFocusBriskMarginColor = 10210815;
    ActiveFocusMarginColor = 10210815;
    ActiveFocusBackColor = 10210815;
    ActiveFocusTextColor = 0;
    ActiveFocusTintColor = 13824250;
    InactiveFocusBriskMarginColor = 10526880;
    InactiveFocusMarginColor = 10526880;
    InactiveFocusBackColor = 11526625;
    InactiveFocusTextColor = 0;
    InactiveFocusTintColor = 15463930;
    SelectionBriskMarginColor = 14149350;
    SelectionMarginColor = 14149350;
    SelectionBackColor = 14149350;
    SelectionTextColor = 210;
    SelectionTintColor = 16777215;
    GridColor = 12500670;
    ThumbTextColor = 4293250;
    DirsBackColor = 12508390;
    DirsTextColor = 0;
    LinksBackColor = 38400;
    LinksTextColor = 0;
    ProgsBackColor = 3000560;
    ProgsTextColor = 0;
    DocsBackColor = 8519680;
    DocsTextColor = 16777215;
    FilesBackColor = 12500670;
    FilesTextColor = 0;
}

// ---- The skin dialog ----------------------------------------------------------------------------

namespace {

// The unit name passed to each TFunScope in this file, alongside the method's own name.
constexpr const char *ThisUnit = "SkinDialog";

// What a control's change does after the dialog's values were copied into the skin.
enum TReaction
{
    // ControlChanged gets one of these values and passes true to ApplySkin for this reaction and
    // for rcPictureWhenUsed, false for rcRepaint.
    rcPicture,         // the background picture is set up again
    rcPictureWhenUsed, // the same, when the background picture is in use
    rcRepaint,         // the main window is laid out and painted again
};

// The captions are in the same order as TranslucencyFields: entry i labels the box that is read
// into, and filled from, field i.
const char *const TranslucencyCaptions[] = {"Control margin",
                                            "Control background",
                                            "Window margin",
                                            "Window background",
                                            "Window active focus margin",
                                            "Window active focus background",
                                            "Window inactive focus margin",
                                            "Window inactive focus background",
                                            "Window selection margin",
                                            "Window selection background",
                                            "Scrollbar background",
                                            "Scrollbar thumb margin",
                                            "Scrollbar thumb background"};

// Member pointers that let GetSkinFromControls and SetControlsFromSkin handle all the translucency
// boxes in one loop, indexed the same way as TranslucencyComboBoxes.
std::int32_t TSkinOptions::*const TranslucencyFields[] = {
    &TSkinOptions::ControlMarginTranslucency,
    &TSkinOptions::ControlBackTranslucency,
    &TSkinOptions::WindowMarginTranslucency,
    &TSkinOptions::WindowBackTranslucency,
    &TSkinOptions::WindowActiveFocusMarginTranslucency,
    &TSkinOptions::WindowActiveFocusBackTranslucency,
    &TSkinOptions::WindowInactiveFocusMarginTranslucency,
    &TSkinOptions::WindowInactiveFocusBackTranslucency,
    &TSkinOptions::WindowSelectionMarginTranslucency,
    &TSkinOptions::WindowSelectionBackTranslucency,
    &TSkinOptions::ScrollbarBackTranslucency,
    &TSkinOptions::ScrollbarThumbMarginTranslucency,
    &TSkinOptions::ScrollbarThumbBackTranslucency};

// The items are added in the order given, so the first of them becomes the box's current item.
QComboBox *NewList(QWidget *parent, const std::vector<std::string> &items)
{
    auto *box = new QComboBox(parent);
    for (const std::string &item : items)
        box->addItem(QString::fromStdString(item));
    return box;
}

// Checkable, so the button stays down after a click and sends the toggled signal that
// ConnectReactions listens to.
QToolButton *NewSpeedButton(QWidget *parent, const char *caption)
{
    auto *button = new QToolButton(parent);
    button->setText(QString::fromUtf8(caption));
    button->setCheckable(true);
    return button;
}

// A text that does not convert to an integer gives 0, not an error.
std::int32_t ListNumber(const QComboBox *box)
{
    bool ok = false;
    const int value = box->currentText().toInt(&ok);
    return ok ? value : 0;
}

// Selects the item whose text equals the number, else the item for the fallback, else the first
// item; SelectComboItem does the lookup.
void SelectNumber(QComboBox *box, std::int32_t value, std::int32_t fallback)
{
    SelectComboItem(box, std::to_string(value), std::to_string(fallback));
}

// The colour rows shown on the back picture page and on the window colours page; the rest
// are on the colours page.
bool OnWindowColorsPage(const TSkinColorRow &row)
{
    // The match is a prefix match: rfind(prefix, 0) == 0 holds only when the key starts with the
    // prefix, so "WindowBackColor" goes to the window colours page and "FillingColor" does not.
    // BuildColorPages tests for the filling back picture row before it calls this.
    const std::string key = row.Key;
    for (const char *prefix : {"Window", "ActiveFocus", "InactiveFocus", "Selection"})
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

bool IsFillingBackPictureRow(const TSkinColorRow &row)
{
    return row.Field == &TSkinOptions::FillingBackPictureColor;
}

std::string QtPictureFilter()
{
    // Each ';' between extensions becomes a space, the separator that a Qt file dialog filter
    // uses.
    std::string extensions = GetPictureExtensionsAsFilter();
    FunStatContext.Reset(0);
    for (char &c : extensions)
        if (c == ';') c = ' ';
    return "Pictures (" + extensions + ")";
}

} // namespace

// The pages must be built in this order: BuildColorPages takes the back picture page as page 1, so
// that page has to come right after the general page.
TSkinForm::TSkinForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Skin options"));
    setToolTip(QStringLiteral(
        "All options from this dialog are separate for each skin, except those marked with "
        "\"THIS IS FOR ALL SKINS\" which are for all skins. If you change any option, and you "
        "want to be able to reload the modified skin at a later time, you have to manually save "
        "the skin (use the \"Skins \\ Save as\" menu) before you load another one."));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);
    BuildGeneralPage();
    BuildBackPicturePage();
    BuildTranslucencyPage();
    BuildColorPages();
    OkayButton = new QPushButton(QStringLiteral("&Okay"), this);
    OkayButton->setDefault(true);
    layout->addWidget(OkayButton, 0, Qt::AlignRight);
    QObject::connect(OkayButton, &QPushButton::clicked, this, &QDialog::accept);
    // The controls show the current skin before they react to changes.
    SelectComboItem(BackPictureMinStretchSizeComboBox, "300", "300");
    SelectComboItem(StretchBackPictureMaxSkewComboBox, "120", "120");
    // Runs before ConnectReactions, so that filling the controls here calls no reaction at all.
    SetControlsFromSkin();
    ConnectReactions();

    // The skin file list calls these to read or write the skin's values.
    SkinFiles.OnLoad = [this](TStoredTextList &list, bool fromFile) { ReadSkin(list, fromFile); };
    SkinFiles.OnSave = [this](TStoredTextList &list, bool toFile) { WriteSkin(list, toFile); };
    // The unique_ptr deletes the dialog when the lambda returns. The result is the first selected
    // file, or an empty string when the dialog is cancelled or returns no files.
    AskSaveFileName = [this](const std::string &start) {
        const std::unique_ptr<QFileDialog> dialog(NewSkinSaveDialog(this, start));
        return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()
                   ? dialog->selectedFiles().constFirst().toStdString()
                   : std::string();
    };
    // An empty string means the user cancelled; LoadPicture then does nothing.
    AskPictureFileName = [this](const std::string &start) {
        return QFileDialog::getOpenFileName(this,
                                            QStringLiteral("Change"),
                                            QString::fromStdString(start),
                                            QString::fromStdString(QtPictureFilter()))
            .toStdString();
    };
}

void TSkinForm::BuildGeneralPage()
{
    auto *page = new QWidget(Pages);
    auto *grid = new QGridLayout(page);
    ToolbarButtonsStyleComboBox = NewList(page, ToolbarButtonsStyleItems());
    NonOvalButtonsStyleComboBox = NewList(page, NonOvalButtonsStyleItems());
    HintPanelAsWindowButton = NewSpeedButton(page, "Hint panel as window");
    // The check box is created here but is not read or set by any method of this file.
    AcceptBackPictureAutochangeCheckBox = new QCheckBox(
        QStringLiteral("Accept skin background picture autochange (THIS IS FOR ALL SKINS)"), page);
    grid->addWidget(new QLabel(QStringLiteral("Toolbar buttons style"), page), 0, 0);
    grid->addWidget(ToolbarButtonsStyleComboBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Non-oval buttons style"), page), 1, 0);
    grid->addWidget(NonOvalButtonsStyleComboBox, 1, 1);
    // The button spans both columns of row 2.
    grid->addWidget(HintPanelAsWindowButton, 2, 0, 1, 2);
    grid->addWidget(AcceptBackPictureAutochangeCheckBox, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    Pages->addTab(page, QStringLiteral("General"));
}

void TSkinForm::BuildBackPicturePage()
{
    auto *page = new QWidget(Pages);
    auto *grid = new QGridLayout(page);
    UseBackPictureButton = NewSpeedButton(page, "Use background picture");
    ChangeButton = new QPushButton(QStringLiteral("Change"), page);
    ViewButton = new QPushButton(QStringLiteral("View"), page);
    BackPictureLabel = new QLabel(page);
    BackPictureLabel->setWordWrap(true);
    StretchPictureButton = NewSpeedButton(page, "Stretch picture");
    FitBeforeTileButton = NewSpeedButton(page, "Fit before tile");
    BackPictureMinStretchSizeComboBox = NewList(page, MinStretchSizeItems());
    StretchBackPictureMaxSkewComboBox = NewList(page, MaxSkewItems());
    FadeComboBox = NewList(page, TranslucencyItems());
    RotateRGComboBox = NewList(page, RotationItems());
    RotateGBComboBox = NewList(page, RotationItems());
    RotateBRComboBox = NewList(page, RotationItems());
    ClearValuesButton = new QPushButton(QStringLiteral("Clear values"), page);
    RecommendButton = new QPushButton(QStringLiteral("Recommend"), page);
    GammaComboBox = NewList(page, GammaItems());
    // Each row++ moves down one grid row after the last widget of that row; the Clear values and
    // Recommend buttons share rows with the Green - Blue and Blue - Red boxes.
    int row = 0;
    grid->addWidget(UseBackPictureButton, row, 0);
    grid->addWidget(ChangeButton, row, 1);
    grid->addWidget(ViewButton, row++, 2);
    grid->addWidget(BackPictureLabel, row++, 0, 1, 3);
    grid->addWidget(StretchPictureButton, row, 0);
    grid->addWidget(FitBeforeTileButton, row++, 1);
    grid->addWidget(
        new QLabel(QStringLiteral("If the size of the picture is (on both axis) minimum (pixels) "
                                  "(THIS IS FOR ALL SKINS)"),
                   page),
        row,
        0,
        1,
        2);
    grid->addWidget(BackPictureMinStretchSizeComboBox, row++, 2);
    grid->addWidget(
        new QLabel(QStringLiteral("If its aspect skew is maximum (%) (THIS IS FOR ALL SKINS)"),
                   page),
        row,
        0,
        1,
        2);
    grid->addWidget(StretchBackPictureMaxSkewComboBox, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Fade"), page), row, 0);
    grid->addWidget(FadeComboBox, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Gamma"), page), row, 0);
    grid->addWidget(GammaComboBox, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Red - Green"), page), row, 0);
    grid->addWidget(RotateRGComboBox, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Green - Blue"), page), row, 0);
    grid->addWidget(RotateGBComboBox, row, 1);
    grid->addWidget(ClearValuesButton, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Blue - Red"), page), row, 0);
    grid->addWidget(RotateBRComboBox, row, 1);
    grid->addWidget(RecommendButton, row++, 2);
    grid->setRowStretch(row + 1, 1);
    Pages->addTab(page, QStringLiteral("Back picture"));
}

void TSkinForm::BuildTranslucencyPage()
{
    auto *page = new QWidget(Pages);
    auto *grid = new QGridLayout(page);
    // Thirteen captions in columns of seven: i = 9 lands in row 2, with its label in column 2 and
    // its box in column 3.
    for (int i = 0; i < static_cast<int>(std::size(TranslucencyCaptions)); ++i) {
        QComboBox *box = NewList(page, TranslucencyItems());
        // The position in this vector is the index into TranslucencyFields.
        TranslucencyComboBoxes.push_back(box);
        grid->addWidget(
            new QLabel(QString::fromUtf8(TranslucencyCaptions[i]), page), i % 7, (i / 7) * 2);
        grid->addWidget(box, i % 7, (i / 7) * 2 + 1);
    }
    grid->setRowStretch(7, 1);
    Pages->addTab(page, QStringLiteral("Translucency"));
}

void TSkinForm::BuildColorPages()
{
    auto *colors = new QWidget(Pages);
    auto *windowColors = new QWidget(Pages);
    auto *colorsGrid = new QGridLayout(colors);
    auto *windowGrid = new QGridLayout(windowColors);
    // Page 1 is the back picture page, as long as the constructor calls BuildGeneralPage and then
    // BuildBackPicturePage before this method.
    auto *pictureGrid = qobject_cast<QGridLayout *>(Pages->widget(1)->layout());
    int colorsCount = 0, windowCount = 0;
    // The value each field has in a default-constructed TSkinOptions goes into its panel's Tag.
    const TSkinOptions defaults;
    // ColorPanels gets one panel for each row, in the same order, so a panel's index is its row's
    // index in SkinColorRows(); GetSkinFromControls, SetControlsFromSkin and ColorPanelChanged
    // depend on this.
    for (const TSkinColorRow &row : SkinColorRows()) {
        QWidget *page = colors;
        QGridLayout *grid = colorsGrid;
        int place = 0;
        // The filling back picture row goes onto the back picture page and gets no place on either
        // colour grid.
        if (IsFillingBackPictureRow(row)) {
            page = Pages->widget(1);
            grid = pictureGrid;
        } else if (OnWindowColorsPage(row)) {
            page = windowColors;
            grid = windowGrid;
            place = windowCount++;
        } else {
            place = colorsCount++;
        }
        auto *panel = new TColorPanel(page);
        panel->setFixedSize(40, 18);
        panel->Tag = defaults.*row.Field;
        panel->setObjectName(QString::fromUtf8(row.Key));
        panel->OnMouseDown = [this](TColorPanel *p, QMouseEvent *event) {
            ColorPanelMouseDown(p, event);
        };
        // Setting panelDoubleClick and clearing pressedPanel keeps the release that follows the
        // double click from being taken as a colour drag. The colour change is applied either
        // through the callback or, when ColorPanelClick returns true, right away.
        panel->OnDoubleClick = [this](TColorPanel *p, QMouseEvent *event) {
            if (event->button() != Qt::LeftButton) return;
            panelDoubleClick = true;
            pressedPanel = nullptr;
            if (ColorPanelClick(p, Qt::LeftButton, [this, p](TColorRef color) {
                    SetColorPanel(p, color);
                    ColorPanelChanged(p);
                }))
                ColorPanelChanged(p);
        };
        panel->OnMouseUp = [this](TColorPanel *p, QMouseEvent *event) {
            ColorPanelMouseUp(p, event);
        };
        ColorPanels.push_back(panel);
        auto *label = new QLabel(QString::fromUtf8(row.Caption), page);
        if (IsFillingBackPictureRow(row)) {
            // The row is added below the rows that the back picture page already has.
            const int last = grid->rowCount();
            grid->addWidget(label, last, 0);
            grid->addWidget(panel, last, 1);
            continue;
        }
        // Three label and panel pairs per row: place 4 lands in row 1, with its label in column 2
        // and its panel in column 3.
        const int columns = 3;
        grid->addWidget(label, place / columns, (place % columns) * 2);
        grid->addWidget(panel, place / columns, (place % columns) * 2 + 1);
    }
    Pages->addTab(colors, QStringLiteral("Colors"));
    Pages->addTab(windowColors, QStringLiteral("Window colors"));
}

void TSkinForm::ConnectReactions()
{
    // Each reaction goes through ControlChanged, which does nothing while updating is set.
    const auto react = [this](QComboBox *box, int reaction) {
        QObject::connect(box, &QComboBox::currentIndexChanged, this, [this, reaction] {
            ControlChanged(reaction);
        });
    };
    const auto reactButton = [this](QAbstractButton *button, int reaction) {
        QObject::connect(button, &QAbstractButton::toggled, this, [this, reaction] {
            ControlChanged(reaction);
        });
    };
    // Switching the picture on or off always sets the picture up again; the other picture settings
    // do so only while a picture is in use.
    reactButton(UseBackPictureButton, rcPicture);
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(StretchPictureButton),
                                    static_cast<QAbstractButton *>(FitBeforeTileButton)})
        reactButton(button, rcPictureWhenUsed);
    for (QComboBox *box : {FadeComboBox,
                           RotateRGComboBox,
                           RotateGBComboBox,
                           RotateBRComboBox,
                           GammaComboBox,
                           BackPictureMinStretchSizeComboBox,
                           StretchBackPictureMaxSkewComboBox})
        react(box, rcPictureWhenUsed);
    reactButton(HintPanelAsWindowButton, rcRepaint);
    react(ToolbarButtonsStyleComboBox, rcRepaint);
    react(NonOvalButtonsStyleComboBox, rcRepaint);
    for (QComboBox *box : TranslucencyComboBoxes)
        react(box, rcRepaint);
    QObject::connect(ChangeButton, &QPushButton::clicked, this, [this] {
        // Holding Ctrl starts the file dialog in the default picture folder instead of at the
        // current picture.
        LoadPicture(QApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    QObject::connect(ViewButton, &QPushButton::clicked, this, [] {
        TFunScope Fun(ThisUnit, "TSkinForm::ViewButtonClick");
        Fun.Run([&] {
            RunFile(BackPictureFullPath(SkinOptions.BackPictureFileTitle), "", "", false, true);
            Fun.CalleeFailed();
        });
        Fun.ShowIfFailed("Failed to view picture.");
    });
    QObject::connect(ClearValuesButton, &QPushButton::clicked, this, [this] {
        // The three selections are made with updating set, so that they call no reaction; the
        // single ControlChanged below then applies all three together. The old value of the flag
        // is put back afterwards.
        const bool was = updating;
        updating = true;
        for (QComboBox *box : {RotateRGComboBox, RotateGBComboBox, RotateBRComboBox})
            SelectComboItem(box, "0", "0");
        updating = was;
        ControlChanged(rcPictureWhenUsed);
    });
    QObject::connect(RecommendButton, &QPushButton::clicked, this, [this] {
        RecommendColorRotateButtonClick();
    });
}

void TSkinForm::ControlChanged(int reaction)
{
    // Set while the controls are being filled from code, so that those changes are not copied back
    // or applied.
    if (updating) return;
    TFunScope Fun(ThisUnit, "TSkinForm::ControlChanged");
    Fun.Run([&] {
        // All the controls are copied into the skin before the early return below, so that a
        // change to a picture setting is kept even when no picture is in use.
        GetSkinFromControls();
        if (reaction == rcPictureWhenUsed && !SkinOptions.UseBackPicture) return;
        ApplySkin(reaction != rcRepaint);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to apply skin.");
}

void TSkinForm::ColorPanelMouseDown(TColorPanel *panel, QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    // A left press only arms a drag; the release in ColorPanelMouseUp finishes it.
    if (button == Qt::LeftButton) {
        // A left press may start dragging the colour to another panel.
        pressedPanel = panel;
        panelDoubleClick = false;
        return;
    }
    // A null callback means a result is only acted on when ColorPanelClick reports a change right
    // away.
    if (ColorPanelClick(panel, button, nullptr)) ColorPanelChanged(panel);
}

void TSkinForm::ColorPanelMouseUp(TColorPanel *panel, QMouseEvent *event)
{
    // Only the release of the left button on the same panel that took the press counts, and never
    // the release after a double click.
    if (event->button() != Qt::LeftButton || panelDoubleClick || pressedPanel != panel) return;
    pressedPanel = nullptr;
    // The panel under the cursor when the button is let go is the one that receives the colour; a
    // release on the panel itself, or away from every panel, does nothing.
    QWidget *under = QApplication::widgetAt(event->globalPosition().toPoint());
    const auto target = std::find(ColorPanels.begin(), ColorPanels.end(), under);
    if (target == ColorPanels.end() || *target == panel) return;
    SetColorPanel(*target, panel->Color());
    ColorPanelChanged(*target);
}

void TSkinForm::ColorPanelChanged(TColorPanel *panel)
{
    TFunScope Fun(ThisUnit, "TSkinForm::ColorPanelChanged");
    Fun.Run([&] {
        GetSkinFromControls();
        // The panel's index in ColorPanels is its row's index in SkinColorRows(), so ApplySkin
        // gets true only for the filling back picture row.
        const auto at = std::find(ColorPanels.begin(), ColorPanels.end(), panel);
        const bool filling =
            at != ColorPanels.end() &&
            IsFillingBackPictureRow(
                SkinColorRows()[static_cast<std::size_t>(at - ColorPanels.begin())]);
        ApplySkin(filling);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to apply skin.");
}

void TSkinForm::GetSkinFromControls()
{
    TSkinOptions &s = SkinOptions;
    s.UseBackPicture = UseBackPictureButton->isChecked();
    s.StretchBackPicture = StretchPictureButton->isChecked();
    s.FitBeforeTileBackPicture = FitBeforeTileButton->isChecked();
    s.FadeBackPicture = ListNumber(FadeComboBox);
    s.RotateRGBackPicture = ListNumber(RotateRGComboBox);
    s.RotateGBBackPicture = ListNumber(RotateGBComboBox);
    s.RotateBRBackPicture = ListNumber(RotateBRComboBox);
    s.GammaBackPicture = ListNumber(GammaComboBox);
    s.ToolbarButtonsStyle = ToolbarButtonsStyleComboBox->currentText().toStdString();
    s.NonOvalButtonsStyle = NonOvalButtonsStyleComboBox->currentText().toStdString();
    s.HintPanelAsWindow = HintPanelAsWindowButton->isChecked();
    // Each loop relies on the vectors and the tables being in the same order, index for index.
    for (std::size_t i = 0; i < TranslucencyComboBoxes.size(); ++i)
        s.*TranslucencyFields[i] = ListNumber(TranslucencyComboBoxes[i]);
    for (std::size_t i = 0; i < ColorPanels.size(); ++i)
        s.*SkinColorRows()[i].Field = ColorPanels[i]->Color();
    // These two limits belong to BackPictureStretchRule, which is kept apart from the skin's own
    // options.
    BackPictureStretchRule.MinStretchSize = ListNumber(BackPictureMinStretchSizeComboBox);
    BackPictureStretchRule.MaxSkewPercent = ListNumber(StretchBackPictureMaxSkewComboBox);
}

void TSkinForm::SetControlsFromSkin()
{
    // The flag's old value is kept and put back at the end, so that a nested call made while
    // updating is set leaves it set.
    const bool was = updating;
    updating = true;
    const TSkinOptions &s = SkinOptions;
    UseBackPictureButton->setChecked(s.UseBackPicture);
    StretchPictureButton->setChecked(s.StretchBackPicture);
    FitBeforeTileButton->setChecked(s.FitBeforeTileBackPicture);
    SelectNumber(FadeComboBox, s.FadeBackPicture, 70);
    SelectNumber(RotateRGComboBox, s.RotateRGBackPicture, 0);
    SelectNumber(RotateGBComboBox, s.RotateGBBackPicture, 0);
    SelectNumber(RotateBRComboBox, s.RotateBRBackPicture, 0);
    SelectNumber(GammaComboBox, s.GammaBackPicture, 100);
    // An empty fallback falls through to an item with empty text, and failing that to the first
    // item.
    SelectComboItem(ToolbarButtonsStyleComboBox, s.ToolbarButtonsStyle, "");
    SelectComboItem(NonOvalButtonsStyleComboBox, s.NonOvalButtonsStyle, "");
    HintPanelAsWindowButton->setChecked(s.HintPanelAsWindow);
    for (std::size_t i = 0; i < TranslucencyComboBoxes.size(); ++i)
        SelectNumber(TranslucencyComboBoxes[i],
                     s.*TranslucencyFields[i],
                     TranslucencyFields[i] == &TSkinOptions::ScrollbarBackTranslucency ? 65 : 0);
    for (std::size_t i = 0; i < ColorPanels.size(); ++i)
        SetColorPanel(ColorPanels[i], s.*SkinColorRows()[i].Field);
    // BackPictureState builds the label's text from the skin.
    BackPictureLabel->setText(QString::fromStdString(BackPictureState(s)));
    updating = was;
}

void TSkinForm::Dialog()
{
    TFunScope Fun(ThisUnit, "TSkinForm::Dialog");
    Fun.Run([&] {
        // The controls are filled from the skin each time the dialog opens, because the skin may
        // have changed since the dialog last showed.
        SetControlsFromSkin();
        OkayButton->setFocus();
        exec();
    });
    Fun.ShowIfFailed("Failed to show skin options.");
}

void TSkinForm::ChoosePicture(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TSkinForm::ChoosePicture");
    Fun.Run([&] {
        // Choosing a picture also switches the picture on.
        SkinOptions.BackPictureFileTitle = file;
        SkinOptions.UseBackPicture = true;
        // The picture shows through the windows.
        if (SkinOptions.WindowBackTranslucency <= 0) SkinOptions.WindowBackTranslucency = 100;
        // The controls are updated while updating is set, so this does not start ControlChanged;
        // the single ApplySkin call below applies the change.
        SetControlsFromSkin();
        ApplySkin(true);
        Fun.CalleeFailed();
    });
}

void TSkinForm::LoadPicture(bool fromDefaultFolder)
{
    TFunScope Fun(ThisUnit, "TSkinForm::LoadPicture");
    Fun.Run([&] {
        // With fromDefaultFolder the current title is ignored, so the dialog starts in the
        // BackPictures folder.
        const std::string title =
            fromDefaultFolder ? std::string() : SkinOptions.BackPictureFileTitle;
        // A title with a file name starts the dialog at that picture's full path; otherwise it
        // starts in the BackPictures folder.
        const std::string start = !ExtractName(title).empty()
                                      ? BackPictureFullPath(title)
                                      : OptionsDirectory() + "BackPictures/";
        const std::string chosen = AskPictureFileName(start);
        if (chosen.empty()) return;
        ChoosePicture(chosen);
        Fun.CalleeFailed();
    });
    Fun.ShowIfFailed("Failed to load picture.");
}

void TSkinForm::RecommendColorRotateButtonClick()
{
    TFunScope Fun(ThisUnit, "TSkinForm::RecommendColorRotateButtonClick");
    Fun.Run([&] {
        // RecommendPictureColorStatistics fills these three values through its reference
        // parameters.
        int redGreen = 0, blueRed = 0, greenBlue = 0;
        const std::string report =
            RecommendPictureColorStatistics(BackPictureFullPath(SkinOptions.BackPictureFileTitle),
                                            SkinOptions.FillingBackPictureColor,
                                            redGreen,
                                            blueRed,
                                            greenBlue);
        // The report is shown only when the call did not fail.
        if (Fun.CalleeFailed()) return;
        ShowInfoMessage(report);
    });
    Fun.ShowIfFailed("Failed to recommend values.");
}
