// Status contexts, the error dialog's logic, the message dialogs and the last-error tests.
#include "Libraries/Error.h"

#include "Libraries/MyTime.h"
#include "Libraries/Program.h"
#include "platform/CallerBridge.h"
#include "platform/FileHandle.h"
#include "platform/MessageBoxes.h"
#include "platform/System.h"

#include <cerrno>
#include <cstdio>

// Each thread has its own context. TFunScope reads and writes only the calling thread's copy, so
// threads do not see each other's statuses.
thread_local TFunStatContext FunStatContext;
// Show needs this to be set. TErrorForm's destructor clears it when it points to that form.
TErrorForm *ErrorForm = nullptr;
// When null, ShowMessageBox shows nothing and returns 2, and Show cannot report a missing error
// form.
TMessageBoxes *MessageBoxes = nullptr;

namespace {

constexpr const char *ThisUnit = "Error";
// Every line of the report and of the error memo ends in CR LF.
const char *const CrLf = "\r\n";

// Both separators count, so "src/lib\Error.cpp" gives "Error.cpp". A text without a separator is
// returned whole.
std::string NameWithoutDirectory(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

std::string DefaultRealText(double value)
{
    char buffer[64];
    // "%.15g" gives the shortest form up to 15 significant digits: 0.1 prints as "0.1" and 1e20 as
    // "1e+20".
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

} // namespace

// ---- TFunStatContext --------------------------------------------------------------------

TFunStatContext::TFunStatContext(const TFunStatContext &other)
    : status(other.status), file(other.file), function(other.function), line(other.line),
      description(other.description), parameter1(other.parameter1),
      parameter2(other.parameter2), systemErrorCode(other.systemErrorCode),
      userCode(other.userCode), userText(other.userText), userInt(other.userInt),
      userReal(other.userReal)
{
}

// Copies the raised status and the user info. showFile, showFunction and showLine keep the
// target's own values, and the copy constructor leaves them default, so ~TFunScope's assignment
// from Local does not carry Local's show context into FunStatContext.
TFunStatContext &TFunStatContext::operator=(const TFunStatContext &other)
{
    if (this == &other) return *this;
    status = other.status;
    file = other.file;
    function = other.function;
    line = other.line;
    description = other.description;
    parameter1 = other.parameter1;
    parameter2 = other.parameter2;
    systemErrorCode = other.systemErrorCode;
    userCode = other.userCode;
    userText = other.userText;
    userInt = other.userInt;
    userReal = other.userReal;
    return *this;
}

// Clears only the raise fields. User info and show context survive; ResetUserInfo clears the user
// fields separately.
void TFunStatContext::Reset(std::int32_t newStatus)
{
    status = newStatus;
    file.clear();
    function.clear();
    line = 0;
    description.clear();
    parameter1.clear();
    parameter2.clear();
    systemErrorCode = 0;
}

void TFunStatContext::ResetUserInfo()
{
    userCode = 0;
    userText.clear();
    userInt = 0;
    userReal = 0;
}

// The fsBeginFunction status marks a context whose operation has begun but has not left an
// outcome. TFunScope and CalleeFailed never take that status as a callee's error.
void TFunStatContext::BeginFunction(const std::string &unit,
                                    const std::string &functionName,
                                    std::int32_t at)
{
    status = fsBeginFunction;
    file = unit;
    function = functionName;
    line = at;
    description.clear();
    parameter1.clear();
    parameter2.clear();
    systemErrorCode = 0;
}

// Overwrites every raise field, so an earlier raise in the same context is lost. User info and
// show context stay.
void TFunStatContext::Raise(std::int32_t newStatus,
                            const std::string &unit,
                            const std::string &functionName,
                            std::int32_t at,
                            const std::string &what,
                            const std::string &first,
                            const std::string &second,
                            std::int32_t errorCode)
{
    status = newStatus;
    file = unit;
    function = functionName;
    line = at;
    description = what;
    parameter1 = first;
    parameter2 = second;
    systemErrorCode = errorCode;
}

// Where an error is shown can differ from where it was raised; the report lists both.
void TFunStatContext::SetShowContext(const std::string &unit,
                                     const std::string &functionName,
                                     std::int32_t at)
{
    showFile = unit;
    showFunction = functionName;
    showLine = at;
}

std::string TFunStatContext::StatusText(std::int32_t value)
{
    switch (value) {
    case fsPerfect: return "Perfect";
    case fsWarning: return "Warning";
    case fsError: return "Error";
    case fsBeginFunction: return "Begin function error";
    case fsPanic: return "Panic";
    case fsCatastrophe: return "Catastrophe";
    default: return "Unknown function status";
    }
}

std::string TFunStatContext::ReportText() const
{
    return ReportTextAt(Now());
}

// Takes the time as a parameter so the report can be built for a fixed moment. It has four
// sections: RAISE CONTEXT, SHOW CONTEXT, INFO and USER INFO.
std::string TFunStatContext::ReportTextAt(double dateTime) const
{
    std::string report;
    try {
        report += CrLf;
        report += "RAISE CONTEXT";
        report += CrLf;
        report += "* Status: " + StatusText(status);
        if (status == fsCatastrophe)
            report += ": CATASTROPHIC FAILURE!!! It is highly recommended to terminate the program "
                      "immediately!";
        report += CrLf + std::string("* File: ") + Quoted(NameWithoutDirectory(file));
        report += CrLf + std::string("* Function: ") + Quoted(function);
        report += CrLf + std::string("* Line: ") + std::to_string(line);
        report += CrLf + std::string("* Description: ") + Quoted(description);
        // Empty parameters and a zero system error code leave their lines out.
        if (!parameter1.empty()) report += CrLf + std::string("* Parameter 1: ") + Quoted(parameter1);
        if (!parameter2.empty()) report += CrLf + std::string("* Parameter 2: ") + Quoted(parameter2);
        if (systemErrorCode != 0) {
            report += CrLf + std::string("* System error code: ") + std::to_string(systemErrorCode);
            report += CrLf + std::string("* System error description: ") +
                      Quoted(::SystemErrorText(systemErrorCode));
        }
        report += CrLf + std::string(CrLf) + "SHOW CONTEXT";
        report += CrLf + std::string("* File: ") + Quoted(NameWithoutDirectory(showFile));
        report += CrLf + std::string("* Function: ") + Quoted(showFunction);
        report += CrLf + std::string("* Line: ") + std::to_string(showLine);
        report += CrLf + std::string(CrLf) + "INFO";
        report += CrLf + std::string("* Time: ") + LongDateTimeText(" | ", dateTime);
        report += CrLf + std::string("* Program: ") + ProgramFilePath();
        // Show builds this report before ShowError runs, so the count is the form's count at that
        // moment: 0 outside any error dialog.
        report += CrLf + std::string("* Recursive attempts: ") +
                  std::to_string(ErrorForm ? ErrorForm->RecursionCount() : 0);
        report += CrLf + std::string(CrLf) + "USER INFO";
        report += CrLf + std::string("* UserCode: ") + std::to_string(userCode);
        report += CrLf + std::string("* UserText: ") + userText;
        report += CrLf + std::string("* UserInt: ") + std::to_string(userInt);
        report += CrLf + std::string("* UserReal: ") + DefaultRealText(userReal);
    } catch (...) {
        // The part built so far is the report.
    }
    return report;
}

// In the worker-thread branch, *noErrors is set only when the call reached the caller thread. If
// OnCallerThread fails, false is returned and *noErrors is left unchanged.
bool TFunStatContext::Show(const std::string &message, bool *noErrors) const
{
    // Work on a thread of its own shows its failures on the window's thread, waiting for them.
    if (Platform::TCallerBridge::Current()) {
        bool accepted = false, skip = false;
        // The lambda runs Show on a copy held in this frame, so it sees the status, message and
        // raise fields as they were at this call.
        const TFunStatContext shown = *this;
        if (!Platform::OnCallerThread([&] { accepted = shown.Show(message, &skip); })) return false;
        if (noErrors) *noErrors = skip;
        return accepted;
    }
    try {
        // Cleared first, so every failing return below leaves it false.
        if (noErrors) *noErrors = false;
        if (!ErrorForm) {
            if (MessageBoxes)
                MessageBoxes->Show("Error",
                                   "The error-dialog form is not created. You must create it.",
                                   MessageBoxStyle::Ok);
            return false;
        }
        // The report is built for each Show call. ShowError's result is returned, which is false
        // when the user cancels or the form has no window.
        return ErrorForm->ShowError(StatusText(status), message, noErrors, ReportText());
    } catch (...) {
        return false;
    }
}

void TFunStatContext::OnApplicationException(const std::string &message,
                                              std::int32_t failedCallCode)
{
    // errno here belongs to whatever ran last, not to a failed call: an escaped exception
    // carries no system error unless the caller knows one.
    const std::int32_t code = failedCallCode;
    const char *const functionName = "TFunStatContext::OnApplicationException";
    const std::string text = "Unhandled error." + std::string(CrLf) + message;
    // Raise and SetShowContext each record their own __LINE__, so the two lines in the report
    // differ.
    Raise(fsError, ThisUnit, functionName, __LINE__, text, {}, {}, code);
    SetShowContext(ThisUnit, functionName, __LINE__);
    Show(text);
    // Clears the raise fields afterwards, so later code does not see this error as its own.
    Reset(fsPerfect);
}

// ---- TFunScope ----------------------------------------------------------------------------

TFunScope::TFunScope(const char *unit, const char *function, int at) : Unit(unit), Function(function)
{
    // Overwrites this thread's context, erasing any status left before this scope began. That is
    // why every scope writes its outcome back in its destructor.
    FunStatContext.BeginFunction(unit, function, at);
}

// Without a raise or a shown error of its own, a scope adopts a callee's error and so passes it up
// the chain. After ShowIfFailed, Local is fsPerfect and Shown is set, so the caller sees no error
// from this scope.
TFunScope::~TFunScope()
{
    // An error the last callee left behind is this operation's outcome too. Our own
    // BeginFunction mark (status 3) is never a callee's: callees always leave their outcome.
    if (!Local.IsError() && !Shown && FunStatContext.IsError() &&
        FunStatContext.status != fsBeginFunction)
        Local = FunStatContext;
    FunStatContext = Local;
}

void TFunScope::RaiseAt(std::int32_t status,
                        int at,
                        const std::string &description,
                        const std::string &parameter1,
                        const std::string &parameter2,
                        std::int32_t systemErrorCode)
{
    // Only Local changes. The thread's context gets the error when the scope ends.
    Local.Raise(status, Unit, Function, at, description, parameter1, parameter2, systemErrorCode);
}

void TFunScope::Raise(const std::string &description,
                      const std::string &parameter1,
                      const std::string &parameter2,
                      std::int32_t systemErrorCode,
                      int at)
{
    RaiseAt(fsError, at, description, parameter1, parameter2, systemErrorCode);
}

void TFunScope::RaiseLastError(const std::string &description,
                               const std::string &parameter1,
                               const std::string &parameter2,
                               int at)
{
    // Reads the last error at this call, so it must come straight after the failing call, before
    // anything else can change the code.
    RaiseAt(fsError, at, description, parameter1, parameter2, Platform::LastErrorCode());
}

void TFunScope::Panic(const std::string &description,
                      const std::string &parameter1,
                      const std::string &parameter2,
                      int at)
{
    // Shows at once with a "PANIC: " prefix. Unlike ShowIfFailed, Local keeps the panic status and
    // Shown stays false, so the destructor hands it to the caller.
    RaiseAt(fsPanic, at, description, parameter1, parameter2);
    Local.SetShowContext(Unit, "", at);
    Local.Show("PANIC: " + description);
}

bool TFunScope::CalleeFailed()
{
    // If no scoped callee ran since this scope began, the context still holds this scope's own
    // BeginFunction mark, which is not an error to adopt. On false, Local is untouched.
    if (!FunStatContext.IsError() || FunStatContext.status == fsBeginFunction) return false;
    Local = FunStatContext;
    return true;
}

// Example: a callee left fsError. It is adopted, shown with this message, and Local is reset to
// fsPerfect. The result is true only if the user confirmed the dialog.
bool TFunScope::ShowIfFailed(const std::string &message, bool *noErrors, int at)
{
    CalleeFailed();
    if (!Local.IsError()) {
        if (noErrors) *noErrors = false;
        return true;
    }
    Local.SetShowContext(Unit, "", at);
    const bool accepted = Local.Show(message, noErrors);
    Local.Reset(fsPerfect);
    Shown = true;
    return accepted;
}

// ---- TErrorForm ---------------------------------------------------------------------------

TErrorForm::TErrorForm(TErrorWindow *window) : Window(window), LogFileName(ErrorLogFileName())
{
    // The caption stays "Error" until ShowError sets it to the status text.
    if (Window) Window->SetCaption("Error");
}

TErrorForm::~TErrorForm()
{
    if (ErrorForm == this) ErrorForm = nullptr;
}

bool TErrorForm::ShowError(const std::string &caption,
                           const std::string &message,
                           bool *noErrors,
                           const std::string &report)
{
    if (noErrors) *noErrors = false;
    if (!Window) return false;
    Window->SetCaption(caption);
    // A non-zero count means a ShowError call is already running further up the stack, for example
    // inside ShowModal's event loop. The nested call only counts itself and returns true without
    // showing. The first nested call makes Recursion 2 and shows "Recursive attempts = 1".
    if (Recursion > 0) {
        ++Recursion;
        Window->SetRecursionLabel("Recursive attempts = " + std::to_string(Recursion - 1));
        return true;
    }
    Recursion = 1;
    Window->SetRecursionLabel("Recursive attempts = None");
    // Only the outermost call builds the memo. An empty message is replaced by a stock text.
    Memo = "DESCRIPTION" + std::string(CrLf) + (message.empty() ? "Failed to perform." : message) +
           CrLf + report;
    Window->SetMemoText(Memo);
    TErrorWindowResult result = TErrorWindowResult::Cancel;
    // If the window is already visible, the result stays Cancel and false is returned.
    if (!Window->IsVisible()) result = Window->ShowModal();
    // Back to 0, so the next error starts a fresh count.
    Recursion = 0;
    if (result == TErrorWindowResult::Cancel) return false;
    if (noErrors) *noErrors = result == TErrorWindowResult::OkayNoErrors;
    return true;
}

bool TErrorForm::AppendToLog()
{
    // A negative handle means the open failed; nothing is written.
    const int handle = Platform::OpenReadWriteCreate(LogFileName);
    if (handle < 0) return false;
    bool written = true;
    const std::int64_t size = Platform::HandleSize(handle);
    // A log over 10000 bytes is emptied before the new entry, which keeps the file's size bounded.
    // A failed size read or truncation skips the write.
    if (size < 0 || (size > 10000 && !Platform::TruncateHandle(handle, 0))) written = false;
    const std::string entry = "**********" + Memo + CrLf + "**********" + CrLf;
    // The entry is framed by lines of ten asterisks.
    if (written && !Platform::WriteAtEnd(handle, entry.data(), entry.size())) written = false;
    // The handle is closed even when an earlier step failed, and a failed close also makes the
    // result false.
    if (!Platform::CloseHandle(handle)) written = false;
    return written;
}

void TErrorForm::FormActivate()
{
    // The window puts the focus on "&Okay" itself.
}

void TErrorForm::TerminateButtonClick()
{
    // Ends the process at once with exit code 1.
    Platform::TerminateProcessNow(1);
}

void TErrorForm::LogButtonClick()
{
    // The beep confirms a successful write; a failed write gives no signal.
    if (AppendToLog() && MessageBoxes) MessageBoxes->Beep(0);
}

void TErrorForm::HelpButtonClick()
{
    // Does nothing until OnHelp is set.
    if (OnHelp) OnHelp(HelpContext);
}

// ---- Message dialogs ----------------------------------------------------------------------

int ShowMessageBox(const std::string &caption, const std::string &text, unsigned style)
{
    // On a worker thread the dialog runs on the caller thread. answer starts at 2, so a failed
    // hand-over also gives 2.
    if (Platform::TCallerBridge::Current()) {
        int answer = 2;
        Platform::OnCallerThread([&] { answer = ShowMessageBox(caption, text, style); });
        return answer;
    }
    // TaskModal is always added to the style given.
    const int answer = MessageBoxes ? MessageBoxes->Show(caption, text, style | MessageBoxStyle::TaskModal)
                                    : MessageBoxAnswer::Failed;
    // A failed box, or a missing MessageBoxes, gives 2; the beep happens only when MessageBoxes
    // exists.
    if (answer == MessageBoxAnswer::Failed) {
        if (MessageBoxes) MessageBoxes->Beep(MessageBoxStyle::IconExclamation);
        return 2;
    }
    // Results map to 1 for Ok or Yes, 7 for No and 2 for anything else, including Cancel.
    if (answer == MessageBoxAnswer::Ok || answer == MessageBoxAnswer::Yes) return 1;
    if (answer == MessageBoxAnswer::No) return 7;
    return 2;
}

// The answer is not used.
void ShowInfoMessage(const std::string &text)
{
    ShowMessageBox("Message", text, MessageBoxStyle::Ok | MessageBoxStyle::IconInformation);
}

void ShowWarningMessage(const std::string &text)
{
    ShowMessageBox("Warning", text, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

void ShowErrorMessage(const std::string &text)
{
    ShowMessageBox("Error", text, MessageBoxStyle::Ok | MessageBoxStyle::IconStop);
}

bool AskYesNo(const std::string &text)
{
    // True only on an answer mapped to 1; No, Cancel and failure give false.
    return ShowMessageBox("Query", text, MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion) == 1;
}

int AskYesNoCancel(const std::string &text)
{
    // Returns 1, 7 or 2; cancelling and a failed box both give 2.
    return ShowMessageBox(
        "Query", text, MessageBoxStyle::YesNoCancel | MessageBoxStyle::IconQuestion);
}

// ---- Last-error tests -----------------------------------------------------------------------

bool LastErrorFailed(int code)
{
    // Zero, ENOMEM and ECANCELED do not count as failure, so LastErrorFailed(ENOENT) is true and
    // LastErrorFailed(ECANCELED) is false.
    return code != 0 && code != ENOMEM && code != ECANCELED;
}

bool LastErrorFailed()
{
    // Uses the last error as it is now, so it must be called straight after the call being tested.
    return LastErrorFailed(Platform::LastErrorCode());
}

bool LastErrorFailedAfterCreate(int code)
{
    // EEXIST also does not count as failure.
    return LastErrorFailed(code) && code != EEXIST;
}

bool IsEndOfSearch(int code)
{
    // Zero or ENOENT ends a search normally; any other code is a real failure.
    return code == 0 || code == ENOENT;
}

std::string SystemErrorText(int code)
{
    return Platform::SystemErrorText(code);
}

void ReportErrorCount(int count)
{
    // A zero count shows nothing; 3 shows "There were 3 errors."
    if (count != 0) ShowWarningMessage("There were " + std::to_string(count) + " errors.");
}
