// The manual run dialog: a program typed with its parameters, run on the active file through
// the command line markers ("%t%", "%n%", ...).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The command line markers of a source title with an empty destination, then "%%" as "%".
std::string ManualRunSubstitute(const std::string &text, const std::string &sourceTitle);
// The parameter text split into arguments as a shell would group them (spaces separate,
// double quotes group), then the markers of each argument filled in: a title becomes part of
// its argument and never splits it or adds one. Never run through a shell.
std::vector<std::string> ManualRunArguments(const std::string &parameters,
                                            const std::string &sourceTitle);

class TManualRunForm : public QDialog
{
public:
    explicit TManualRunForm(QWidget *parent = nullptr);

    // Remembers the active title, shows the working path and opens the dialog.
    void Show(const std::string &activeTitle);
    // Runs the program, with the parameters or without. Warning shown: "You must specify a
    // file to run."; shown: "Failed to run file."
    void Do(bool withParameters);

    std::string activeTitle;
    std::string workingPath;

    QGroupBox *ProgramTitleGroupBox;
    QComboBox *ProgramTitleComboBox;
    QPushButton *ClearProgramTitleButton;
    QPushButton *ProgramInsertTitleButton;
    QPushButton *ProgramInsertNameButton;
    QGroupBox *ParametersGroupBox;
    QComboBox *ParametersComboBox;
    QPushButton *ClearParamTitleButton;
    QPushButton *ParamInsertTitleButton;
    QPushButton *ParamInsertNameButton;
    QGroupBox *WorkingPathGroupBox;
    QLabel *WorkingPathLabel;
    QPushButton *RunButton;
    QPushButton *RunNoParamButton;
    QPushButton *CancelButton;
    QPushButton *HelpButton;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TManualRunForm *ManualRunForm;
