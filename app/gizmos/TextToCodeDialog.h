// Text turned into HTML character references, to be pasted into a page unreadable as plain text.
#pragma once

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TTextToCodeForm : public QDialog
{
public:
    explicit TTextToCodeForm(QWidget *parent = nullptr);
    // Shows the dialog modally; the edit box keeps its text between openings. Shown: "Failed to
    // convert text to code."
    void Dialog();
    // "&Generate HTML": the text replaced by its character references.
    void Generate();

    QGroupBox *TextGroup;
    QLineEdit *TextEdit;
    QPushButton *GenerateButton;
    QPushButton *CancelButton;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FocusText();
};

extern TTextToCodeForm *TextToCodeForm;
