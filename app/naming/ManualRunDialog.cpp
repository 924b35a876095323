// The manual run dialog: a program typed with its parameters, run on the active file through
// the command line markers ("%t%", "%n%", ...).
#include "app/naming/ManualRunDialog.h"

#include "Libraries/QtText.h"
#include "app/operations/RunFile.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Program.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "platform/Shell.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <utility>

namespace {

constexpr const char *ThisUnit = "ManualRunDialog";

// Adds a combo box group: the box and its three buttons in one row.
QComboBox *CommandRow(QGroupBox *group,
                      QPushButton *&clear,
                      QPushButton *&insertTitle,
                      QPushButton *&insertName)
{
    // The layout is installed on the group box, so the combo box and the buttons added below
    // become the group's children and are destroyed with it; the three button pointers go back to
    // the caller through the references so that ConnectRow can wire them.
    auto *row = new QHBoxLayout(group);
    auto *box = new QComboBox;
    box->setEditable(true);
    // Typed text is not added to the list when Enter is pressed; the history is kept by
    // AddComboHistory in Do, and Enter itself is taken over by the dialog's event filter.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(380);
    clear = new QPushButton(QStringLiteral("Clear"));
    insertTitle = new QPushButton(QStringLiteral("Insert title"));
    insertName = new QPushButton(QStringLiteral("Insert name"));
    // A stretch of 1 gives the combo box all the spare width of the row, while the buttons keep
    // their natural size.
    row->addWidget(box, 1);
    row->addWidget(clear);
    row->addWidget(insertTitle);
    row->addWidget(insertName);
    return box;
}

void ConnectRow(QObject *owner,
                QComboBox *box,
                QPushButton *clear,
                QPushButton *insertTitle,
                QPushButton *insertName)
{
    // The owner is the context object of each connection, so the connections end when the dialog
    // is destroyed; each lambda holds only the box pointer it acts on.
    QObject::connect(clear, &QPushButton::clicked, owner, [box] {
        box->setEditText({});
        box->setFocus();
    });
    QObject::connect(insertTitle, &QPushButton::clicked, owner, [box] {
        // QLineEdit::insert puts the marker at the cursor and replaces any selected text; focus
        // goes back to the box so typing can go on after the marker.
        box->lineEdit()->insert(QStringLiteral("%t%"));
        box->setFocus();
    });
    QObject::connect(insertName, &QPushButton::clicked, owner, [box] {
        box->lineEdit()->insert(QStringLiteral("%n%"));
        box->setFocus();
    });
}

} // namespace

// Null until the dialog is created; the menu commands test it before use, so a missing dialog
// makes them do nothing.
TManualRunForm *ManualRunForm = nullptr;

std::string ManualRunSubstitute(const std::string &text, const std::string &sourceTitle)
{
    // Text without any '%' can hold no marker, so it is returned unchanged and no reference lookup
    // is made.
    if (text.find('%') == std::string::npos) return text;
    // The runner's markers and path holders; the destination is empty here.
    TRunMarkerValues values;
    values.SourceTitle = sourceTitle;
    values.SourceReference = GetWhenReference(sourceTitle);
    // Clears whatever status the reference lookup left, so a title without a reference does not
    // make the caller report a failure; the title itself then stands in as the reference.
    FunStatContext.Reset(fsPerfect);
    if (values.SourceReference.empty()) values.SourceReference = sourceTitle;
    return SubstituteProgramMarkers(text, values);
}

std::vector<std::string> ManualRunArguments(const std::string &parameters,
                                            const std::string &sourceTitle)
{
    // The words the user typed are split first and each is filled in on its own: a file's name
    // is part of its word, whatever quotes, spaces or dashes it holds.
    std::vector<std::string> arguments;
    // The text is split before substitution, so a title with spaces stays one argument: parameters
    // -o "%t%" with the title /home/a b.txt give the two arguments -o and /home/a b.txt, not
    // three.
    for (const std::string &word : Platform::SplitCommandLine(parameters)) {
        const std::string filled = ManualRunSubstitute(word, sourceTitle);
        // A word that held only a clipboard marker is gone.
        if (filled.empty() && word.find("_cl%") != std::string::npos) continue;
        arguments.push_back(filled);
    }
    return arguments;
}

TManualRunForm::TManualRunForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Run program"));
    auto *layout = new QVBoxLayout(this);
    ProgramTitleGroupBox = new QGroupBox(QStringLiteral("Program &title"));
    // CommandRow fills in the three button members through its reference parameters, so they are
    // set before ConnectRow uses them below.
    ProgramTitleComboBox = CommandRow(ProgramTitleGroupBox,
                                      ClearProgramTitleButton,
                                      ProgramInsertTitleButton,
                                      ProgramInsertNameButton);
    ProgramTitleComboBox->setToolTip(
        QStringLiteral("You can use command line substitutions, with the active file as the source "
                       "file title used for substitutions"));
    ParametersGroupBox = new QGroupBox(QStringLiteral("&Parameters"));
    ParametersComboBox = CommandRow(
        ParametersGroupBox, ClearParamTitleButton, ParamInsertTitleButton, ParamInsertNameButton);
    ParametersComboBox->setToolTip(
        QStringLiteral("You can use command line substitutions, with the active file as the source "
                       "file title used for "
                       "substitutions. If you send a file as parameter, you might need to wrap it "
                       "between quotes, like this: "
                       "\"A file name.txt\"."));
    WorkingPathGroupBox = new QGroupBox(QStringLiteral("Working path"));
    WorkingPathGroupBox->setToolTip(QStringLiteral("The working path for the program"));
    auto *pathLayout = new QVBoxLayout(WorkingPathGroupBox);
    WorkingPathLabel = new QLabel;
    WorkingPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pathLayout->addWidget(WorkingPathLabel);
    layout->addWidget(ProgramTitleGroupBox);
    layout->addWidget(ParametersGroupBox);
    layout->addWidget(WorkingPathGroupBox);
    auto *buttons = new QHBoxLayout;
    RunButton = new QPushButton(QStringLiteral("&Run"));
    // Run is the default button, and Enter typed inside either combo box is routed to it by
    // eventFilter as well.
    RunButton->setDefault(true);
    RunNoParamButton = new QPushButton(QStringLiteral("R&un (no parameters)"));
    RunNoParamButton->setToolTip(QStringLiteral("Click this button, or empty the parameters field, "
                                                "when the parameters are not to be sent"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    HelpButton = new QPushButton(QStringLiteral("&Help"));
    buttons->addStretch(1);
    buttons->addWidget(RunButton);
    buttons->addWidget(RunNoParamButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    layout->addLayout(buttons);
    ConnectRow(this,
               ProgramTitleComboBox,
               ClearProgramTitleButton,
               ProgramInsertTitleButton,
               ProgramInsertNameButton);
    ConnectRow(this,
               ParametersComboBox,
               ClearParamTitleButton,
               ParamInsertTitleButton,
               ParamInsertNameButton);
    // In an editable combo box the key presses reach its line edit, which holds the focus, so the
    // filter is installed on both the box and its line edit.
    for (QComboBox *box : {ProgramTitleComboBox, ParametersComboBox}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
    connect(RunButton, &QPushButton::clicked, this, [this] { Do(true); });
    connect(RunNoParamButton, &QPushButton::clicked, this, [this] { Do(false); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { TMainForm::OpenHelp(0); });
}

bool TManualRunForm::eventFilter(QObject *watched, QEvent *event)
{
    // True when the event is aimed at either combo box or its line edit; events of all other
    // widgets pass through untouched.
    const bool box = watched == ProgramTitleComboBox ||
                     watched == ProgramTitleComboBox->lineEdit() || watched == ParametersComboBox ||
                     watched == ParametersComboBox->lineEdit();
    if (box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // click() emits clicked and so runs Do(true); returning true consumes the key so that
            // neither the combo box nor the dialog handles the same Enter a second time.
            RunButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TManualRunForm::Show(const std::string &title)
{
    // Both values are kept for Do; the working path is read again on each opening, so it follows
    // any change made since the previous run.
    activeTitle = title;
    workingPath = ProgramWorkingPath();
    WorkingPathLabel->setText(Q(workingPath));
    // A zero-delay timer sets the focus once the event loop of exec below is running and the
    // dialog is visible; selecting all lets the next typing replace the previous program text.
    QTimer::singleShot(0, ProgramTitleComboBox, [this] {
        ProgramTitleComboBox->setFocus();
        ProgramTitleComboBox->lineEdit()->selectAll();
    });
    // Blocks until Do accepts or Cancel rejects the dialog.
    exec();
}

void TManualRunForm::Do(bool withParameters)
{
    const std::string programText = ProgramTitleComboBox->currentText().toStdString();
    const std::string parameterText = ParametersComboBox->currentText().toStdString();
    // An empty program text only warns, and the dialog stays open with the parameters as they
    // were.
    if (programText.empty()) {
        ShowWarningMessage("You must specify a file to run.");
        return;
    }
    // Both texts join the history before the run, so they are kept even when the run fails; the
    // parameters are recorded even for a run without them.
    AddComboHistory(ProgramTitleComboBox, programText);
    AddComboHistory(ParametersComboBox, parameterText);
    TFunScope Fun(ThisUnit, "TManualRunForm::Do");
    Fun.Run([&] {
        // The runner does the rest: a bare name is a program of the PATH, a desktop entry runs
        // its command, a play-list goes to the player, a document opens with its application,
        // and the double-extension question is asked. The parameters are split like a command
        // line and never go through a shell.
        const std::string program = ManualRunSubstitute(programText, activeTitle);
        const std::vector<std::string> arguments =
            withParameters ? ManualRunArguments(parameterText, activeTitle)
                           : std::vector<std::string>();
        MyRunFileWithArguments(program, arguments, workingPath);
        Fun.CalleeFailed();
    });
    // The dialog is accepted only when ShowIfFailed returns true; a false result leaves it open
    // with both texts for another try.
    if (Fun.ShowIfFailed("Failed to run file.")) accept();
}
