// The overwrite question: what to do when a file operation meets an existing destination.
#include "app/operations/OverwriteDialog.h"

#include "Libraries/Error.h"
#include "Libraries/MyTime.h"
#include "Libraries/QtText.h"
#include "app/main/MainDialog.h"
#include "platform/CallerBridge.h"
#include "platform/FileSystem.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr const char *ThisUnit = "OverwriteDialog";

struct TFileSide
{
    TFileInfo Info;
    bool Encrypted = false;
};

// Fills one side's five labels. The path is split into its directory and name, and the size and
// the two time labels all come from the same TFileInfo.
void ShowSide(const std::string &path, const TFileInfo &info, QLabel *directory, QLabel *name, QLabel *size,
              QLabel *date, QLabel *clock)
{
    directory->setText(Q(ExtractDirectory(path)));
    name->setText(Q(ExtractName(path)));
    size->setText(Q(FileSizeText(14, 0, info.size)));
    date->setText(Q(LongDateWithDayText(info.modified)));
    clock->setText(Q(LongTimeWithUnitsText(info.modified)));
}

// Builds one side's box: a caption column and a value column that takes the spare width. The
// labels are created here and written back through the pointer references, so the caller's member
// pointers hold them. The value labels can be selected with the mouse.
QGroupBox *SideBox(QLabel *&directory, QLabel *&name, QLabel *&size, QLabel *&date, QLabel *&clock)
{
    auto *box = new QGroupBox;
    auto *grid = new QGridLayout(box);
    QLabel **fields[] = {&directory, &name, &size, &date, &clock};
    const char *captions[] = {"Directory", "Name", "Size", "Date", "Time"};
    for (int row = 0; row < 5; ++row) {
        *fields[row] = new QLabel;
        (*fields[row])->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(QString::fromLatin1(captions[row])), row, 0);
        grid->addWidget(*fields[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    return box;
}

} // namespace

TOverwriteForm *OverwriteForm = nullptr;

// The checks run in a fixed order and the first one that decides wins. A 10-byte source over a
// 0-byte destination counts as newer whatever the times say. Two non-empty files with equal times
// are decided by size: 100 bytes against 200 is false. Equal times and sizes fall to encryption.
// Two empty files skip the first two checks and are compared by time.
bool SourceIsNewer(const TOverwriteFacts &facts)
{
    if (facts.SourceSize > 0 && facts.DestinationSize == 0) return true;
    if (facts.SourceSize == 0 && facts.DestinationSize > 0) return false;
    if (facts.SourceModified != facts.DestinationModified) return facts.SourceModified > facts.DestinationModified;
    if (facts.SourceSize != facts.DestinationSize) return facts.SourceSize > facts.DestinationSize;
    return facts.SourceEncrypted && !facts.DestinationEncrypted;
}

TOverwriteForm::TOverwriteForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Confirm overwrite"));
    auto *layout = new QVBoxLayout(this);
    SourceGroupBox = SideBox(SourceDirectoryLabel, SourceNameLabel, SourceSizeLabel, SourceDateLabel, SourceTimeLabel);
    DestinationGroupBox = SideBox(DestinationDirectoryLabel, DestinationNameLabel, DestinationSizeLabel,
                                  DestinationDateLabel, DestinationTimeLabel);
    layout->addWidget(SourceGroupBox);
    layout->addWidget(DestinationGroupBox);
    struct TButtonRow
    {
        QPushButton *TOverwriteForm::*Button;
        const char *Caption;
        int Choice;
    };
    // One entry per button: the member that receives it, its caption and the choice it records.
    static const TButtonRow rows[] = {
        {&TOverwriteForm::AbortButton, "&Abort", ocAbort},
        {&TOverwriteForm::SkipThisButton, "Ski&p this", ocSkipThis},
        {&TOverwriteForm::SkipAllButton, "S&kip all", ocSkipAll},
        {&TOverwriteForm::OverThisButton, "Over&write this", ocOverwriteThis},
        {&TOverwriteForm::OverAllButton, "O&verwrite all", ocOverwriteAll},
        {&TOverwriteForm::OverAllOlderButton, "Overwrite all &older", ocOverwriteAllOlder},
    };
    auto *buttons = new QGridLayout;
    int at = 0;
    for (const TButtonRow &row : rows) {
        QPushButton *button = new QPushButton(QString::fromLatin1(row.Caption));
        // With this off, no button becomes the dialog's default just because it has focus.
        button->setAutoDefault(false);
        // Stores the button in its named member, which Dialog and keyPressEvent use.
        this->*row.Button = button;
        // Six buttons, three to a row: Abort, Skip this and Skip all in row 0, the three overwrite
        // choices in row 1.
        buttons->addWidget(button, at / 3, at % 3);
        ++at;
        const int choice = row.Choice;
        connect(button, &QPushButton::clicked, this, [this, choice] { ChoiceButtonClick(choice); });
    }
    layout->addLayout(buttons);
}

void TOverwriteForm::Reset()
{
    // ocSkipThis is not treated specially by Dialog, so the next conflict is asked. This also
    // clears a remembered Abort, which would otherwise refuse every later file.
    overwriteChoice = ocSkipThis;
}

void TOverwriteForm::ChoiceButtonClick(int choice)
{
    // The recorded choice is what Dialog reads once exec returns.
    overwriteChoice = choice;
    accept();
}

void TOverwriteForm::keyPressEvent(QKeyEvent *event)
{
    // Escape skips this file.
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through the button rather than QDialog's reject, so the choice is recorded
        // and the dialog is accepted.
        SkipThisButton->click();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        TMainForm::OpenHelp(201);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TOverwriteForm::Dialog(const std::string &source,
                            const std::string &destination,
                            bool &sourceNewer,
                            bool &destinationInfo,
                            bool &overwrite,
                            bool &abort,
                            bool askAgain,
                            const TFileInfo *knownSource)
{
    // All four outputs get defined values before any early return.
    sourceNewer = true;
    destinationInfo = false;
    overwrite = false;
    abort = false;
    if (overwriteChoice == ocAbort) return false;
    const int remembered = overwriteChoice;
    // askAgain overrides only the two "all" overwrite choices. A remembered Skip all still skips
    // without asking.
    const bool forced = askAgain && (remembered == ocOverwriteAll || remembered == ocOverwriteAllOlder);
    // Overwrite all replaces without even checking that the destination exists. destinationInfo
    // stays false.
    if (overwriteChoice == ocOverwriteAll && !forced) {
        overwrite = true;
        return true;
    }
    // No destination means nothing can be overwritten: the operation proceeds with overwrite
    // false.
    if (!PathExists(destination)) return true;
    bool proceed = false;
    TFunScope Fun(ThisUnit, "TOverwriteForm::Dialog");
    Fun.Run([&] {
        TFileInfo sourceInfo, destinationFileInfo;
        if (knownSource) sourceInfo = *knownSource;
        else sourceInfo.Load(source);
        // A read failure returns with proceed false. ShowIfFailed below reports it.
        if (Fun.CalleeFailed()) return;
        destinationFileInfo.Load(destination);
        if (Fun.CalleeFailed()) return;
        destinationInfo = true;
        const TOverwriteFacts facts{sourceInfo.size,
                                    destinationFileInfo.size,
                                    sourceInfo.rawModified,
                                    destinationFileInfo.rawModified,
                                    (sourceInfo.attributes & FileAttribute::Encrypted) != 0,
                                    (destinationFileInfo.attributes & FileAttribute::Encrypted) != 0};
        const bool newer = SourceIsNewer(facts);
        // Skip all declines without a question, but still reports which file is newer.
        if (overwriteChoice == ocSkipAll) {
            sourceNewer = newer;
            return;
        }
        // An example of the automatic case: equal times with a larger source count as newer here,
        // so the destination is replaced.
        if (overwriteChoice == ocOverwriteAllOlder && !forced) {
            sourceNewer = newer;
            overwrite = newer;
            proceed = newer;
            return;
        }
        // Equal times are neither newer nor older, whatever the sizes decide for "Overwrite all
        // older".
        const bool sameTime = facts.SourceModified == facts.DestinationModified;
        sourceNewer = newer;
        // The files were looked at where the operation runs; the question is asked on the
        // window's thread.
        const bool asked = Platform::OnCallerThread([&] {
            ShowSide(source, sourceInfo, SourceDirectoryLabel, SourceNameLabel, SourceSizeLabel, SourceDateLabel,
                     SourceTimeLabel);
            ShowSide(destination, destinationFileInfo, DestinationDirectoryLabel, DestinationNameLabel,
                     DestinationSizeLabel, DestinationDateLabel, DestinationTimeLabel);
            // With equal times and a larger source, neither title says "newer". With an older
            // source, only the destination is marked.
            SourceGroupBox->setTitle(newer && !sameTime ? QStringLiteral("Source (newer)")
                                                        : QStringLiteral("Source"));
            DestinationGroupBox->setTitle(newer || sameTime ? QStringLiteral("Destination")
                                                            : QStringLiteral("Destination (newer)"));
            // The single-shot fires once exec's event loop runs, so focus lands on "Over&write
            // this" after the dialog shows.
            QTimer::singleShot(0, OverThisButton, [this] { OverThisButton->setFocus(); });
            // Closing the window without a button leaves this value, so that counts as "Ski&p
            // this".
            overwriteChoice = ocSkipThis;
            exec();
        });
        // When the question could not be asked on the window's thread, the whole operation is
        // aborted.
        if (!asked) {
            abort = true;
            return;
        }
        const int answered = overwriteChoice;
        // "Ski&p this" and "Over&write this" decide this file only.
        if (forced && (answered == ocSkipThis || answered == ocOverwriteThis)) overwriteChoice = remembered;
        // Skip this and Skip all leave overwrite and proceed false. Overwrite all older applies
        // the newer test to this file as well.
        switch (answered) {
        case ocAbort:
            abort = true;
            break;
        case ocOverwriteThis:
        case ocOverwriteAll:
            overwrite = true;
            proceed = true;
            break;
        case ocOverwriteAllOlder:
            overwrite = newer;
            proceed = newer;
            break;
        default:
            break;
        }
    });
    Fun.ShowIfFailed("Failed to confirm overwrite.");
    return proceed;
}
