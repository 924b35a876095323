// The configuration and help wizard.
#include "app/main/WizardDialog.h"

#include "app/boards/Boards.h"
#include "app/options/OptionsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Builds two pages in the stack, the welcome text at index 0 and the settings page at index 1,
// with the four buttons in a row beneath. Okay and Cancel close the dialog as accepted or
// rejected; the boxes change nothing until a caller passes them to ApplyChoices.
TWizardForm::TWizardForm(QWidget *parent)
    : QDialog(parent), Pages(new QStackedWidget(this)),
      PreviousButton(new QPushButton(QStringLiteral("&Previous step"), this)),
      NextButton(new QPushButton(QStringLiteral("&Next step"), this)),
      OkayButton(new QPushButton(QStringLiteral("&Okay"), this)),
      CancelButton(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("Wizard"));
    auto *welcome = new QLabel(
        QStringLiteral("Velmordian shows boards of columns side by side. Drag a file from one "
                       "column to another to copy, move or compare it; the File-drag menu offers "
                       "everything that applies. Press the context-menu key in a column for the "
                       "File menu.\n\nThe next step offers a few settings to start with."));
    welcome->setWordWrap(true);
    Pages->addWidget(welcome);

    // Made without a parent; adding it to the stack gives it one, and the boxes are its children.
    auto *settings = new QWidget;
    auto *boxes = new QVBoxLayout(settings);
    // Each call adds one box below the previous one, so the order of the calls below is the order
    // on the page.
    const auto box = [&](const char *caption) {
        auto *check = new QCheckBox(QString::fromUtf8(caption), settings);
        boxes->addWidget(check);
        return check;
    };
    HideHintBarCheckBox = box("Hide hint bar");
    ShowBoardsBarCheckBox =
        box("Show boards bar (recommended if you want to use drag-and-drop between boards)");
    ShowTreeNavigatorCheckBox = box("Show directory tree navigator");
    SynchronizeColumnCheckBox = box("Synchronize column");
    ShowThreeColumnsCheckBox = box("Show 3 columns");
    ShowFileTypeCheckBox = box("Show file type");
    ShowExtInTypeCheckBox = box("Show file extension in type field");
    ShowColumnInfoCheckBox = box("Show column info");
    ShowFileInfoCheckBox = box("Show file info");
    DeactivateFileHoverCheckBox = box("Deactivate file hover");
    ActivateHotTrackCheckBox = box("Activate hot-track");
    Pages->addWidget(settings);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {PreviousButton, NextButton, OkayButton, CancelButton})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(buttons);
    // Enter accepts from either page, so the settings page need not be visited to close with Okay.
    OkayButton->setDefault(true);
    connect(PreviousButton, &QPushButton::clicked, this, &TWizardForm::PreviousButtonClick);
    connect(NextButton, &QPushButton::clicked, this, &TWizardForm::NextButtonClick);
    connect(OkayButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the start state: on the first page Previous is disabled and Next enabled.
    UpdateButtons();
}

// Each checked box sets one value; an unchecked box leaves the caller's value as it came. With
// visibleColumns 2 and the three-columns box checked, it becomes 3 and the result is true; with 3
// already, the result is false.
bool TWizardForm::ApplyChoices(TProgramOptions &options, TBoardData &board, int &visibleColumns) const
{
    if (HideHintBarCheckBox->isChecked()) options.ShowHintBar = false;
    if (ShowBoardsBarCheckBox->isChecked()) options.ShowBoardsBar = true;
    if (ShowTreeNavigatorCheckBox->isChecked()) board.ShowTreeNavigator = true;
    if (SynchronizeColumnCheckBox->isChecked()) options.SynchronizeColumn = true;
    if (ShowFileTypeCheckBox->isChecked()) options.ShowFileType = true;
    if (ShowExtInTypeCheckBox->isChecked()) options.ShowExtInType = true;
    if (ShowColumnInfoCheckBox->isChecked()) options.ShowColumnInfo = true;
    if (ShowFileInfoCheckBox->isChecked()) options.ShowFileInfo = true;
    if (DeactivateFileHoverCheckBox->isChecked()) options.FileHoverActive = false;
    if (ActivateHotTrackCheckBox->isChecked()) options.HotTrackColumnItems = true;
    const int before = visibleColumns;
    if (ShowThreeColumnsCheckBox->isChecked()) visibleColumns = 3;
    return visibleColumns > before;
}

void TWizardForm::PreviousButtonClick()
{
    // Clamped at the first page, so the index never goes below 0.
    Pages->setCurrentIndex(std::max(0, Pages->currentIndex() - 1));
    UpdateButtons();
}

void TWizardForm::NextButtonClick()
{
    Pages->setCurrentIndex(std::min(Pages->count() - 1, Pages->currentIndex() + 1));
    UpdateButtons();
}

// Runs after every page change; with two pages exactly one of Previous and Next is enabled.
void TWizardForm::UpdateButtons()
{
    PreviousButton->setEnabled(Pages->currentIndex() > 0);
    NextButton->setEnabled(Pages->currentIndex() < Pages->count() - 1);
}
