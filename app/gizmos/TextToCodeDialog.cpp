// Text turned into HTML character references, to be pasted into a page unreadable as plain text.
#include "app/gizmos/TextToCodeDialog.h"

#include "Libraries/Error.h"
#include "Libraries/Text.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <limits>

// Global instance; TMainForm::Com_TextToCode does nothing while it is null.
TTextToCodeForm *TextToCodeForm = nullptr;

namespace {

constexpr const char *ThisUnit = "TextToCodeDialog";

} // namespace

TTextToCodeForm::TTextToCodeForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Text to code"));
    auto *layout = new QVBoxLayout(this);
    TextGroup = new QGroupBox(QStringLiteral("&Text"));
    auto *group = new QVBoxLayout(TextGroup);
    TextEdit = new QLineEdit;
    TextEdit->setToolTip(QStringLiteral("Text to be converted to code"));
    TextEdit->setMinimumWidth(420);
    // A long text grows sixfold or more: never cut.
    TextEdit->setMaxLength(std::numeric_limits<int>::max());
    group->addWidget(TextEdit);
    auto *buddy = new QLabel(TextGroup);
    buddy->setBuddy(TextEdit);
    buddy->hide();
    layout->addWidget(TextGroup);
    auto *buttons = new QHBoxLayout;
    GenerateButton = new QPushButton(QStringLiteral("&Generate HTML"));
    GenerateButton->setToolTip(QStringLiteral(
        "Replaces the text by its HTML character codes. Paste the result into an HTML file with a plain-text "
        "editor: the browser shows the text, while programs that harvest addresses from pages do not read it, "
        "for example an e-mail link (\"mailto:\" included)."));
    // As the dialog's default button, it runs Generate when Enter is pressed in the edit box.
    GenerateButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(GenerateButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // The dialog keeps its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(GenerateButton, &QPushButton::clicked, this, &TTextToCodeForm::Generate);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TTextToCodeForm::Dialog()
{
    TFunScope Fun(ThisUnit, "TTextToCodeForm::Dialog");
    Fun.Run([&] {
        // Centred on the parent's top-level window each time it opens. Without a parent, Qt's own
        // placement stands.
        if (parentWidget()) {
            adjustSize();
            move(parentWidget()->window()->geometry().center() - QPoint(width() / 2, height() / 2));
        }
        // Modal: returns only when the dialog is closed.
        exec();
    });
    Fun.ShowIfFailed("Failed to convert text to code.");
}

void TTextToCodeForm::Generate()
{
    TFunScope Fun(ThisUnit, "TTextToCodeForm::Generate");
    // The current text is converted from its UTF-8 bytes, and the result replaces it in the same
    // box.
    Fun.Run([&] { TextEdit->setText(QString::fromStdString(HtmlCharCodes(TextEdit->text().toStdString()))); });
    Fun.ShowIfFailed("Failed to convert text to code.");
    // Focus and selection return after every run, even after an error was shown, so the result can
    // be copied at once.
    FocusText();
}

void TTextToCodeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Selecting everything on each show leaves text kept from an earlier opening ready to be typed
    // over.
    FocusText();
}

void TTextToCodeForm::FocusText()
{
    TextEdit->setFocus();
    TextEdit->selectAll();
}
