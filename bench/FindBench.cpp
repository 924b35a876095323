// velmordian-bench find-box DIR TEXT: loads DIR into a column off-screen, opens the find box and
// types TEXT one character at a time, then again with the filter on; prints the matches, the
// slowest keystroke of each (milliseconds), the opening of the box, and the seconds the column's
// own loading took as the reference of the same run.
#include "app/columns/Column.h"
#include "app/columns/ColumnFind.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "bench/Benchmarks.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Types the text into the box a character at a time; the slowest keystroke in milliseconds.
double TypeSlowest(QLineEdit *edit, const QString &text)
{
    edit->clear();
    emit edit->textEdited(edit->text());
    double slowest = 0;
    for (const QChar c : text) {
        const auto start = std::chrono::steady_clock::now();
        edit->setText(edit->text() + c);
        emit edit->textEdited(edit->text());
        QApplication::processEvents();
        slowest = std::max(slowest, MillisecondsSince(start));
    }
    return slowest;
}

} // namespace

int FindBoxBench(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmordian-bench find-box DIR TEXT\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    SetDefaultExtensionLists();
    // No first-start wizard when the window becomes active.
    ProgramOptions.FirstRun = false;
    TMainForm form;
    form.BusyCount = 0;
    form.Initialised = true;
    form.resize(1000, 700);
    form.Reset(false);
    form.show();
    TColumn &column = *form.Columns[0];
    std::string directory = argv[2];
    if (directory.empty() || directory.back() != '/') directory += '/';
    const auto load = std::chrono::steady_clock::now();
    column.LoadWithFiles(directory, "Name");
    column.FocusByTitle(directory, 5, true, true, "Name", 0, 0);
    const double listSeconds = MillisecondsSince(load) / 1000;
    const int items = column.FileList->Empty ? 0 : column.FileList->Count();

    // The box itself is made once, at the first use in a column.
    const auto made = std::chrono::steady_clock::now();
    TColumnFind &find = column.FindBox();
    const double makeMilliseconds = MillisecondsSince(made);
    const auto open = std::chrono::steady_clock::now();
    form.Com_FindInColumn();
    const double openMilliseconds = MillisecondsSince(open);
    const QString text = QString::fromLocal8Bit(argv[3]);
    const double slowestFind = TypeSlowest(find.FindEdit, text);
    const int matches = static_cast<int>(find.CurrentMatches().size());
    const auto toggle = std::chrono::steady_clock::now();
    find.FilterButton->click();
    const double toggleMilliseconds = MillisecondsSince(toggle);
    const double slowestFilter = TypeSlowest(find.FindEdit, text);
    find.FilterButton->click();
    std::fprintf(stderr,
                 "items, matches, slowest keystroke finding and filtering (ms), making the box, "
                 "opening it and switching the filter on (ms), seconds of the column's loading (the "
                 "reference)\n");
    std::printf("%d %d %.3f %.3f %.3f %.3f %.3f %.6f\n", items, matches, slowestFind, slowestFilter,
                makeMilliseconds, openMilliseconds, toggleMilliseconds, listSeconds);
    return 0;
}
