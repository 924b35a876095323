// The options dialog: pages built from the options table, shown and taken back.
#include "app/options/OptionsDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "app/viewers/ViewerPlugins.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <dlfcn.h>

#include <algorithm>

namespace {

// Unit name that Dialog and the two plug-in button handlers give their TFunScope, so their failure
// reports name this unit.
constexpr const char *ThisUnit = "OptionsDialog";

// Lets a list or a number box take the wheel only while it has the focus: turning the wheel
// over a page scrolls it and changes nothing the pointer happens to cross.
class TWheelOnlyWithFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only a wheel event on an unfocused widget is held back; any other event, a focused control's
    // wheel, and a watched object that is not a widget all pass through unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel) return false;
        const auto *control = qobject_cast<QWidget *>(watched);
        if (!control || control->hasFocus()) return false;
        // Ignored, the wheel goes on to the page under the control.
        event->ignore();
        return true;
    }
};

// One filter serves every control and has the dialog as its parent, so it goes with the dialog; it
// covers only the combo and spin boxes that exist when called, which is why the constructor calls
// it last.
void TakeWheelOnlyWithFocus(QWidget *dialog)
{
    auto *filter = new TWheelOnlyWithFocus(dialog);
    QList<QWidget *> controls;
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
        controls.push_back(box);
    for (QAbstractSpinBox *box : dialog->findChildren<QAbstractSpinBox *>())
        controls.push_back(box);
    for (QWidget *control : controls) {
        // Without the wheel's own focus, the wheel does not focus a control on its way.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    }
}

// Key of the Controls map, for example "Main/ShowGrid"; rows with the same section and key would
// share one entry, the later control replacing the earlier one.
std::string ControlKey(const std::string &section, const std::string &key)
{
    return section + "/" + key;
}

} // namespace

// Rows holds pointers into the global ProgramOptions and ViewerOptions records, so showing and
// taking back options reads and writes those records directly.
TOptionsForm::TOptionsForm(QWidget *parent)
    : QDialog(parent), Rows(ProgramOptionRows(ProgramOptions, ViewerOptions))
{
    setWindowTitle(QStringLiteral("Options"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);
    // Creating the pages here fixes the tab order whatever order the rows come in; a page named
    // only by a row is added as a later tab.
    for (const char *page : {"General",
                             "Columns",
                             "Viewer",
                             "Mouse operations",
                             "Mouse menu",
                             "File hover",
                             "Plugins"})
        PageOf(page);
    // The tree navigator flag is not in the options table; its box takes the first grid row of
    // "General", and the rows that follow are placed below it.
    ShowTreeNavigatorCheckBox = new QCheckBox(QStringLiteral("Show directory tree navigator"));
    ShowTreeNavigatorCheckBox->setToolTip(
        QStringLiteral("The active board shows the directory tree navigator."));
    static_cast<QGridLayout *>(PageOf("General")->layout())
        ->addWidget(ShowTreeNavigatorCheckBox, 0, 0, 1, 3);
    for (const TOptionRow &row : Rows) {
        if (row.Control == ocNone) continue;
        auto *grid = static_cast<QGridLayout *>(PageOf(row.Page)->layout());
        // Each row goes on the line after the last one used, so controls keep the order of the
        // table on their page.
        const int line = grid->rowCount();
        QWidget *control = nullptr;
        if (row.Control == ocCheckBox) {
            auto *box = new QCheckBox(Q(row.Caption));
            grid->addWidget(box, line, 0, 1, 3);
            control = box;
        } else if (row.Control == ocEdit) {
            // The slot is the key's last digit, for example a key ending in "1" gives slot 1; the
            // arrays hold three slots, so that digit must be 0, 1 or 2.
            const int slot = row.Key.back() - '0';
            auto *edit = new QLineEdit;
            // For text rows Maximum is the longest accepted length, so the edit box refuses longer
            // names as they are typed.
            edit->setMaxLength(row.Maximum);
            PluginNameEdit[slot] = edit;
            PluginLoadButton[slot] = new QPushButton(QStringLiteral("Load"));
            PluginInfoButton[slot] = new QPushButton(QStringLiteral("Info"));
            PluginLoadButton[slot]->setToolTip(
                QStringLiteral("Choose the plug-in file from the plug-in folder."));
            PluginInfoButton[slot]->setToolTip(
                QStringLiteral("Show what the plug-in says about itself."));
            // Each lambda captures its own slot by value, so every button acts only on its own
            // row's edit box.
            connect(PluginLoadButton[slot], &QPushButton::clicked, this, [this, slot] {
                PictureViewerPluginLoadButtonClick(slot);
            });
            connect(PluginInfoButton[slot], &QPushButton::clicked, this, [this, slot] {
                PictureViewerPluginInfoButtonClick(slot);
            });
            grid->addWidget(edit, line, 0);
            grid->addWidget(PluginLoadButton[slot], line, 1);
            grid->addWidget(PluginInfoButton[slot], line, 2);
            control = edit;
        } else {
            auto *box = new QComboBox;
            // An ocEditList box takes typed text; an ocList box only offers its items.
            box->setEditable(row.Control == ocEditList);
            for (const std::string &item : row.Items)
                box->addItem(Q(item));
            grid->addWidget(new QLabel(Q(row.Caption)), line, 0);
            grid->addWidget(box, line, 1, 1, 2);
            // Only these two sizes are checked as soon as typing ends, not only on "&Okay";
            // lineEdit() exists only for an editable box, so these rows are ocEditList rows, and
            // the limits are copied so the lambda keeps its own range and default.
            if (row.Key == "NormalizeThumbWidthTo" || row.Key == "NormalizeThumbHeightTo") {
                const TOptionRow limits = row;
                connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box, limits] {
                    GetIntFromComboBox(
                        box, limits.DialogMinimum, limits.DialogMaximum, limits.DialogDefault);
                    FunStatContext.Reset(0);
                });
            }
            control = box;
        }
        // Every control is stored as a plain QWidget, and ShowOptionsInDialog and
        // TakeOptionsFromDialog cast it by the row's Control, so the type built here must match
        // that kind.
        Controls[ControlKey(row.Section, row.Key)] = control;
    }
    // A stretch on a far row takes the spare height, so the rows stay packed at the top of each
    // page while a page has fewer than 1000 rows.
    for (auto &[name, page] : PageWidgets)
        static_cast<QGridLayout *>(page->layout())->setRowStretch(1000, 1);

    auto *buttons = new QHBoxLayout;
    OkayButton = new QPushButton(QStringLiteral("&Okay"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    buttons->addStretch(1);
    for (QPushButton *button : {OkayButton, CancelButton, HelpButton})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    // Okay and Cancel end exec with accepted or rejected, which is the result Dialog tests.
    connect(OkayButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { TMainForm::OpenHelp(101); });
    TakeWheelOnlyWithFocus(this);
}

// Pages are made on first request and found by name afterwards; the page sits in a resizable
// scroll area whose width it follows, column 1 stretches so lists widen, and the inner page, not
// the scroll area, is returned so callers reach the grid through layout().
QWidget *TOptionsForm::PageOf(const std::string &name)
{
    const auto found = PageWidgets.find(name);
    if (found != PageWidgets.end()) return found->second;
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    Pages->addTab(scroll, Q(name));
    PageWidgets[name] = page;
    return page;
}

// qobject_cast yields null when the stored control is of another type, so asking for a key that
// has no check box also gives null.
QCheckBox *TOptionsForm::CheckBoxOf(const std::string &section, const std::string &key) const
{
    const auto found = Controls.find(ControlKey(section, key));
    return found == Controls.end() ? nullptr : qobject_cast<QCheckBox *>(found->second);
}

QComboBox *TOptionsForm::ComboBoxOf(const std::string &section, const std::string &key) const
{
    const auto found = Controls.find(ControlKey(section, key));
    return found == Controls.end() ? nullptr : qobject_cast<QComboBox *>(found->second);
}

void TOptionsForm::ShowOptionsInDialog(bool showTreeNavigator)
{
    // The font families are read once and serve every font-name row.
    const QStringList fonts = QFontDatabase::families();
    for (const TOptionRow &row : Rows) {
        if (row.Control == ocNone) continue;
        // at() finds every non-ocNone row, because the constructor built a control for each of
        // them from the same Rows.
        QWidget *control = Controls.at(ControlKey(row.Section, row.Key));
        if (row.Control == ocCheckBox) {
            static_cast<QCheckBox *>(control)->setChecked(*row.Bool);
            continue;
        }
        if (row.Control == ocEdit) {
            static_cast<QLineEdit *>(control)->setText(Q(*row.Text));
            continue;
        }
        auto *box = static_cast<QComboBox *>(control);
        // Integer rows are shown as decimal text, for example 100 as "100"; any other list row
        // reads its Text field.
        const std::string value = row.Int ? std::to_string(*row.Int) : *row.Text;
        if (row.Control == ocEditList) {
            // Only text edit lists, the font names, are refilled with the system's families on
            // every showing; Dialog clears them again afterwards.
            if (row.Text) {
                box->clear();
                box->addItems(fonts);
            }
            // The edit text is shown even when it is none of the items.
            box->setEditText(Q(value));
            continue;
        }
        // A value that is not an item falls back according to Fallback: SelectNothing leaves no
        // selection (-1), a named item selects that item (or nothing if it is missing), and null
        // selects the first item, so "Foo" with a null Fallback shows item 0.
        int index = box->findText(Q(value));
        if (index < 0) {
            if (row.Fallback == SelectNothing)
                index = -1;
            else
                index = row.Fallback ? box->findText(QString::fromUtf8(row.Fallback)) : 0;
        }
        box->setCurrentIndex(index);
    }
    ShowTreeNavigatorCheckBox->setChecked(showTreeNavigator);
}

void TOptionsForm::TakeOptionsFromDialog(bool &showTreeNavigator)
{
    // The same walk as ShowOptionsInDialog, writing each control's value back through the row's
    // pointer.
    for (const TOptionRow &row : Rows) {
        if (row.Control == ocNone) continue;
        QWidget *control = Controls.at(ControlKey(row.Section, row.Key));
        if (row.Control == ocCheckBox) {
            *row.Bool = static_cast<QCheckBox *>(control)->isChecked();
        } else if (row.Control == ocEdit) {
            *row.Text = static_cast<QLineEdit *>(control)->text().toStdString();
        } else if (row.Int) {
            // A list that shows no selection keeps the option as it was.
            if (row.Control == ocList && static_cast<QComboBox *>(control)->currentIndex() < 0)
                continue;
            *row.Int = GetIntFromComboBox(
                control, row.DialogMinimum, row.DialogMaximum, row.DialogDefault);
            // The warning was shown; the default stands in the box and is taken.
            FunStatContext.Reset(0);
        } else {
            const auto *box = static_cast<QComboBox *>(control);
            // A list without a selection and an emptied box keep the option as it was.
            const std::string text = box->currentText().toStdString();
            // For example, an ocList with no selection or an ocEditList emptied to "" keeps the
            // old text, while an ocEditList typed to a name that is not in the font list is still
            // stored.
            if ((row.Control == ocEditList || box->currentIndex() >= 0) && !text.empty())
                *row.Text = text;
        }
    }
    // ApplyProgramOptions runs last, so it sees every value taken back in this call.
    showTreeNavigator = ShowTreeNavigatorCheckBox->isChecked();
    ApplyProgramOptions();
}

bool TOptionsForm::Dialog(bool &showTreeNavigator)
{
    bool result = false;
    TFunScope Fun(ThisUnit, "TOptionsForm::Dialog");
    Fun.Run([&] {
        ShowOptionsInDialog(showTreeNavigator);
        // A zero-delay timer fires once exec's event loop runs, so the shown dialog opens with
        // Cancel focused; tying it to CancelButton drops the call if that button is gone.
        QTimer::singleShot(0, CancelButton, [this] { CancelButton->setFocus(); });
        result = exec() == QDialog::Accepted;
        if (result) TakeOptionsFromDialog(showTreeNavigator);
    });
    // Outside Run, so the long font lists are emptied after every run, whatever its outcome;
    // ShowOptionsInDialog fills them again next time.
    for (const TOptionRow &row : Rows)
        if (row.Control == ocEditList && row.Text) ComboBoxOf(row.Section, row.Key)->clear();
    Fun.CalleeFailed();
    // After a failure the options were not taken, whatever the answer to the error dialog.
    const bool failed = Fun.Failed();
    Fun.ShowIfFailed("Failed to show options.");
    // True only when "&Okay" was pressed and nothing failed on the way.
    return result && !failed;
}

void TOptionsForm::PictureViewerPluginLoadButtonClick(int slot)
{
    TFunScope Fun(ThisUnit, "TOptionsForm::PictureViewerPluginLoadButtonClick");
    Fun.Run([&] {
        const std::string name = PluginNameEdit[slot]->text().toStdString();
        // With an empty name the open dialog starts in the plug-in folder with a "*.so" pattern;
        // otherwise it starts at the slot's current file.
        const std::string start = PluginPath(name.empty() ? "*.so" : name);
        // A set OnChoosePluginFile replaces the file dialog; an empty answer, as from Cancel,
        // leaves the slot unchanged.
        const std::string chosen =
            OnChoosePluginFile ? OnChoosePluginFile(start)
                               : QFileDialog::getOpenFileName(this,
                                                              QStringLiteral("Load plugin"),
                                                              Q(start),
                                                              QStringLiteral("Plugin (*.so)"))
                                     .toStdString();
        if (chosen.empty()) return;
        const QFileInfo file(Q(chosen));
        // Both sides are canonical paths, so links resolve before comparing; a missing plug-in
        // folder gives an empty path, and then no file counts as inside.
        const QString folder = QFileInfo(Q(PluginsDirectory())).canonicalFilePath();
        // A plug-in must lie in the plug-in folder; one from elsewhere leaves the slot empty.
        const bool inside = !folder.isEmpty() && file.absoluteDir().canonicalPath() == folder;
        // Only the bare file name is stored, for example "/other/x.so" clears the slot while a
        // file in the folder gives "x.so".
        PluginNameEdit[slot]->setText(inside ? file.fileName() : QString());
    });
    Fun.ShowIfFailed("Failed to load plugin.");
}

void TOptionsForm::PictureViewerPluginInfoButtonClick(int slot)
{
    TFunScope Fun(ThisUnit, "TOptionsForm::PictureViewerPluginInfoButtonClick");
    Fun.Run([&] {
        bool informative = false;
        const std::string name = PluginNameEdit[slot]->text().toStdString();
        // Only a plain file name in the plug-in folder is ever loaded, never a path out of it.
        const std::string text = IsPlainPluginName(name)
                                     ? PluginInformation(PluginPath(name), informative)
                                     : std::string("Invalid plugin file.");
        // When the information call reports a failure, no message is shown and ShowIfFailed
        // reports it.
        if (Fun.CalleeFailed()) return;
        // A name that is not plain keeps informative false, so "Invalid plugin file." appears as a
        // warning.
        if (informative)
            ShowInfoMessage(text);
        else
            ShowWarningMessage(text);
    });
    Fun.ShowIfFailed("TOptionsForm::PictureViewerPluginInfoButtonClick");
}
