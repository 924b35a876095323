// The selection dialog: selects or deselects the files of a column whose names match a
// wildcard filter.
#include "app/naming/SelectionDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/QtText.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/operations/FileDialog.h"
#include "app/main/MainDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Names this file in every TFunScope, so a failure report tells where it came from.
constexpr const char *ThisUnit = "SelectionDialog";
// Handed to TMainForm::OpenHelp when the Help button is clicked.
constexpr int SelectionHelpContext = 302;

// Set as the filter box's tooltip. It describes what Do does: container columns match whole
// titles, other columns match only the name part, and the preset entries are turned into patterns
// by ResolveNamedFilter.
const char *const FilterHint =
    "Use \"*\" to match any string of characters; use \"?\" to match any character; use \";\" to "
    "separate multiple filters. In containers, the matching is performed against file titles, not "
    "names. The predefined values are substituted with the extensions of the recognized files, "
    "stored in the program's options; \"No backup files\" represents the following filters: "
    "\"*.exe;*.dll;*.obj;*.pdb;*.tds;*.tmp\".";

} // namespace

TSelectionForm *SelectionForm = nullptr;

bool IsValidSelectionFilter(const std::string &filter, bool containerColumn)
{
    if (filter.empty()) return false;
    return filter.find_first_of(containerColumn ? "<>|\"" : "<>|\":\\/") == std::string::npos;
}

TSelectionForm::TSelectionForm(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    FilterGroupBox = new QGroupBox(QStringLiteral("File name &filter"));
    auto *filterLayout = new QHBoxLayout(FilterGroupBox);
    FileNameFilterComboBox = new QComboBox;
    FileNameFilterComboBox->setEditable(true);
    // NoInsert keeps Enter from adding the typed text to the list; Do records it through
    // AddComboHistory instead.
    FileNameFilterComboBox->setInsertPolicy(QComboBox::NoInsert);
    FileNameFilterComboBox->setMinimumWidth(320);
    FileNameFilterComboBox->addItems({QStringLiteral("Text files"),
                                      QStringLiteral("Picture files"),
                                      QStringLiteral("Movie files"),
                                      QStringLiteral("Music files"),
                                      QStringLiteral("No backup files"),
                                      QStringLiteral("All files")});
    FileNameFilterComboBox->setToolTip(QString::fromLatin1(FilterHint));
    // Both the combo and its line edit are filtered, since a key typed into the editable box
    // reaches the line edit rather than the combo.
    FileNameFilterComboBox->installEventFilter(this);
    FileNameFilterComboBox->lineEdit()->installEventFilter(this);
    UseActiveFileExtButton = new QPushButton(QStringLiteral("Active"));
    UseActiveFileExtButton->setToolTip(
        QStringLiteral("Set the \"File name filter\" with the extension of the active file"));
    filterLayout->addWidget(FileNameFilterComboBox, 1);
    filterLayout->addWidget(UseActiveFileExtButton);
    layout->addWidget(FilterGroupBox);
    auto *buttons = new QHBoxLayout;
    OkayButton = new QPushButton(QStringLiteral("&Okay"));
    OkayButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    buttons->addStretch(1);
    buttons->addWidget(OkayButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons);
    connect(OkayButton, &QPushButton::clicked, this, &TSelectionForm::OkayButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(
        HelpButton, &QPushButton::clicked, this, [] { TMainForm::OpenHelp(SelectionHelpContext); });
    // activeExtension is filled by Dialog from the column's active title, so the button uses the
    // column the dialog was last opened for.
    connect(UseActiveFileExtButton, &QPushButton::clicked, this, [this] {
        FileNameFilterComboBox->setEditText(Q("*" + activeExtension));
        FileNameFilterComboBox->setFocus();
    });
}

bool TSelectionForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool box =
        watched == FileNameFilterComboBox || watched == FileNameFilterComboBox->lineEdit();
    if (box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OkayButtonClick();
            // Consuming the key keeps the dialog's default Okay button from handling the same
            // Enter a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Column and mode are stored before exec because OkayButtonClick and Do read them while the dialog
// runs; result becomes true only when accept() closed the dialog.
bool TSelectionForm::Dialog(TColumn &target, bool selecting)
{
    bool result = false;
    const std::string caption = selecting ? "Select" : "Deselect";
    TFunScope Fun(ThisUnit, "TSelectionForm::Dialog");
    Fun.Run([&] {
        column = &target;
        select = selecting;
        activeExtension = ExtractExtension(target.ActiveTitle);
        // Do disables Okay, so each opening turns it back on.
        OkayButton->setEnabled(true);
        setWindowTitle(Q(caption));
        // The zero-delay timer runs once exec has shown the dialog, when giving focus and
        // selecting the text can take effect.
        QTimer::singleShot(0, FileNameFilterComboBox, [this] {
            FileNameFilterComboBox->setFocus();
            FileNameFilterComboBox->lineEdit()->selectAll();
        });
        result = exec() == QDialog::Accepted;
    });
    // The caption follows the mode, giving for example "Failed to Deselect.".
    Fun.ShowIfFailed("Failed to " + caption + ".");
    return result;
}

// An invalid filter only warns and leaves the dialog open. A valid one always runs Do and then
// closes, whether anything matched or not. A null column is checked as a directory column.
void TSelectionForm::OkayButtonClick()
{
    const std::string filter = FileNameFilterComboBox->currentText().toStdString();
    if (!IsValidSelectionFilter(filter, column && column->ContainerIndex >= 0)) {
        ShowWarningMessage("Filter is invalid.");
        return;
    }
    Do();
    accept();
}

// Matching works on ResolveNamedFilter's result, while the history keeps the text as typed, so a
// preset name stays a preset name in the list.
void TSelectionForm::Do()
{
    TFunScope Fun(ThisUnit, "TSelectionForm::Do");
    Fun.Run([&] {
        OkayButton->setEnabled(false);
        const std::string typed = FileNameFilterComboBox->currentText().toStdString();
        AddComboHistory(FileNameFilterComboBox, typed);
        const std::string filter = ResolveNamedFilter(typed);
        const bool container = column->ContainerIndex >= 0;
        // Reset before the loop so the count belongs to this run only.
        matched = 0;
        if (!column->FileList->Empty) {
            for (int i = 0; i < column->FileList->Count(); ++i) {
                const TFileListData &item = *column->Item(i);
                if (item.Kind == ikDirectory) continue;
                // Container titles hold paths, so they are matched whole; in a directory column
                // only the name part of the title is matched.
                if (!MatchesFilter(container ? item.Title : ExtractName(item.Title), filter))
                    continue;
                ++matched;
                column->SelectItem(i, select);
            }
        }
        // The list is repainted once, after all items have changed, rather than once per item.
        column->FileList->update();
        if (matched == 0) ShowInfoMessage("No matches found.");
    });
    Fun.ShowIfFailed("Failed to select.");
}
