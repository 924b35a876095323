// Remote locations through GIO: a mount operation whose questions a person answers, unmounting,
// and the list of mounted locations kept from GIO's volume monitor.
#include "platform/gio/GioRemoteMounts.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

TRemoteMounts *RemoteMounts = nullptr;

namespace {

struct TGFree
{
    void operator()(void *memory) const { g_free(memory); }
};

struct TUnref
{
    void operator()(void *object) const
    {
        if (object) g_object_unref(object);
    }
};

template <class T> using TRef = std::unique_ptr<T, TUnref>;

// A text GLib allocated, freed here.
std::string Taken(char *text)
{
    const std::unique_ptr<char, TGFree> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

std::string TextOf(const char *text)
{
    return text ? std::string(text) : std::string();
}

// The schemes of locations reached over the network, the ones the program offers to connect.
const char *const NetworkSchemes[] = {
    "sftp", "ssh", "smb", "dav", "davs", "ftp", "ftps", "ftpis", "afp", "nfs"};

bool IsNetworkScheme(const std::string &scheme)
{
    return std::find(std::begin(NetworkSchemes), std::end(NetworkSchemes), scheme) !=
           std::end(NetworkSchemes);
}

int CodeOf(const GError *error)
{
    if (!error || error->domain != G_IO_ERROR) return EIO;
    switch (error->code) {
    case G_IO_ERROR_CANCELLED:
    case G_IO_ERROR_FAILED_HANDLED: // the person declined a question
        return ECANCELED;
    case G_IO_ERROR_PERMISSION_DENIED:
        return EACCES;
    case G_IO_ERROR_TIMED_OUT:
        return ETIMEDOUT;
    case G_IO_ERROR_CONNECTION_REFUSED:
        return ECONNREFUSED;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return EHOSTUNREACH;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return ENETUNREACH;
    case G_IO_ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    case G_IO_ERROR_INVALID_ARGUMENT:
    case G_IO_ERROR_INVALID_FILENAME:
        return EINVAL;
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_NOT_MOUNTED:
        return ENOENT;
    case G_IO_ERROR_BUSY:
        return EBUSY;
    default:
        return EIO;
    }
}

TMountResult Failure(const GError *error)
{
    TMountResult result;
    result.Code = CodeOf(error);
    result.Message = error ? TextOf(error->message) : std::string();
    return result;
}

TRemoteMount MountRecordOf(GMount *mount)
{
    TRemoteMount record;
    const TRef<GFile> root(g_mount_get_root(mount));
    record.Name = Taken(g_mount_get_name(mount));
    record.Address = Taken(g_file_get_uri(root.get()));
    record.Scheme = Taken(g_file_get_uri_scheme(root.get()));
    record.LocalPath = Taken(g_file_get_path(root.get()));
    if (GUri *uri = g_uri_parse(record.Address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        record.Host = TextOf(g_uri_get_host(uri));
        g_uri_unref(uri);
    }
    record.Network = IsNetworkScheme(record.Scheme);
    return record;
}

class TGioRemoteMounts;

// One mount or unmount under way. GIO's callbacks hold it; the service only watches it.
struct TOperation
{
    TGioRemoteMounts *Owner = nullptr;
    std::string Address;
    TAskMountQuestion Ask;
    std::function<void(const TMountResult &)> Done;
    TRef<GFile> File;
    TRef<GMountOperation> Questions;
    TRef<GCancellable> Cancel;
};
using TOperationRef = std::shared_ptr<TOperation>;
using TWeakOperation = std::weak_ptr<TOperation>;

class TGioRemoteMounts final : public TRemoteMounts
{
public:
    TGioRemoteMounts();
    ~TGioRemoteMounts() override;
    TGioRemoteMounts(const TGioRemoteMounts &) = delete;
    TGioRemoteMounts &operator=(const TGioRemoteMounts &) = delete;

    std::vector<std::string> Schemes() const override;
    std::vector<TRemoteMount> Mounts() const override;
    void Mount(const std::string &address,
               TAskMountQuestion ask,
               std::function<void(const TMountResult &)> done) override;
    void Unmount(const std::string &address,
                 TAskMountQuestion ask,
                 std::function<void(const TMountResult &)> done) override;
    void CancelMounts() override;

    // Reads GIO's volume monitor again, made when missing.
    void Refresh();
    // What this program mounted or unmounted shows at once, before the monitor hears of it.
    void Remember(const TRemoteMount &mount);
    void ForgetMount(const std::string &address);
    void Forget(const TOperation *operation);
    void Changed()
    {
        if (OnChanged) OnChanged();
    }

private:
    TOperationRef Start(const std::string &address,
                        TAskMountQuestion ask,
                        std::function<void(const TMountResult &)> done);
    GVolumeMonitor *VolumeMonitor();
    TRef<GMount> FindMount(const std::string &address);

    GVolumeMonitor *Monitor = nullptr;
    std::vector<gulong> Handlers;
    guint FirstRead = 0;
    mutable std::mutex Lock;
    std::vector<TRemoteMount> Listed, Added;
    std::vector<std::string> Removed;
    std::vector<TWeakOperation> Pending;
};

// ---- Questions -------------------------------------------------------------------------------

// A question answered from the event loop itself, never from inside the bus message that
// brought it: the answer may take a modal dialog.
struct TDeferredQuestion
{
    TWeakOperation Operation;
    TRef<GMountOperation> Questions;
    TMountQuestion Question;
};

void ApplyAnswer(GMountOperation *questions, const TMountQuestion &question, TMountAnswer &answer)
{
    if (question.Kind == TMountQuestion::mqChoice) {
        g_mount_operation_set_choice(questions, answer.Choice);
        return;
    }
    g_mount_operation_set_anonymous(questions, answer.Anonymous);
    if (!answer.User.empty()) g_mount_operation_set_username(questions, answer.User.c_str());
    if (!answer.Domain.empty()) g_mount_operation_set_domain(questions, answer.Domain.c_str());
    g_mount_operation_set_password(questions, answer.Password.c_str());
    g_mount_operation_set_password_save(questions, G_PASSWORD_SAVE_NEVER);
    std::fill(answer.Password.begin(), answer.Password.end(), '\0');
}

gboolean AnswerQuestion(gpointer data)
{
    const std::unique_ptr<TDeferredQuestion> deferred(static_cast<TDeferredQuestion *>(data));
    GMountOperation *questions = deferred->Questions.get();
    const TOperationRef operation = deferred->Operation.lock();
    TMountAnswer answer;
    if (operation && operation->Ask && !g_cancellable_is_cancelled(operation->Cancel.get()))
        answer = operation->Ask(deferred->Question);
    if (!answer.Answered) {
        g_mount_operation_reply(questions, G_MOUNT_OPERATION_ABORTED);
        return G_SOURCE_REMOVE;
    }
    ApplyAnswer(questions, deferred->Question, answer);
    g_mount_operation_reply(questions, G_MOUNT_OPERATION_HANDLED);
    return G_SOURCE_REMOVE;
}

// Takes the question from GIO: its own handler, which runs after ours, would answer "not
// handled" at once, which the server reads as a refusal.
void Defer(gpointer data, GMountOperation *questions, const char *signal, TMountQuestion question)
{
    g_signal_stop_emission_by_name(questions, signal);
    auto *deferred = new TDeferredQuestion{
        *static_cast<TWeakOperation *>(data),
        TRef<GMountOperation>(static_cast<GMountOperation *>(g_object_ref(questions))),
        std::move(question)};
    g_idle_add(&AnswerQuestion, deferred);
}

std::vector<std::string> ChoicesOf(const char **choices)
{
    std::vector<std::string> list;
    for (; choices && *choices; ++choices)
        list.emplace_back(*choices);
    return list;
}

void AskPassword(GMountOperation *questions,
                 const char *message,
                 const char *user,
                 const char *domain,
                 GAskPasswordFlags flags,
                 gpointer data)
{
    TMountQuestion question;
    question.Kind = TMountQuestion::mqPassword;
    question.Message = TextOf(message);
    question.DefaultUser = TextOf(user);
    question.DefaultDomain = TextOf(domain);
    question.NeedUser = (flags & G_ASK_PASSWORD_NEED_USERNAME) != 0;
    question.NeedDomain = (flags & G_ASK_PASSWORD_NEED_DOMAIN) != 0;
    question.NeedPassword = (flags & G_ASK_PASSWORD_NEED_PASSWORD) != 0;
    question.AnonymousAllowed = (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED) != 0;
    Defer(data, questions, "ask-password", std::move(question));
}

// The question with the server's choices, and that of files still open, which has the same
// choices.
void AskChoice(GMountOperation *questions,
               const char *signal,
               const char *message,
               const char **choices,
               gpointer data)
{
    TMountQuestion question;
    question.Kind = TMountQuestion::mqChoice;
    question.Message = TextOf(message);
    question.Choices = ChoicesOf(choices);
    Defer(data, questions, signal, std::move(question));
}

void AskQuestion(GMountOperation *questions,
                 const char *message,
                 const char **choices,
                 gpointer data)
{
    AskChoice(questions, "ask-question", message, choices, data);
}

void ShowProcesses(
    GMountOperation *questions, const char *message, GArray *, const char **choices, gpointer data)
{
    AskChoice(questions, "show-processes", message, choices, data);
}

void ConnectQuestion(GMountOperation *questions,
                     const char *signal,
                     GCallback handler,
                     const TOperationRef &operation)
{
    g_signal_connect_data(
        questions,
        signal,
        handler,
        new TWeakOperation(operation),
        [](gpointer data, GClosure *) { delete static_cast<TWeakOperation *>(data); },
        GConnectFlags{});
}

// ---- Ends of operations ----------------------------------------------------------------------

void Finish(const TOperationRef &operation, const TMountResult &result)
{
    TGioRemoteMounts *owner = operation->Owner;
    auto done = std::move(operation->Done);
    operation->Done = nullptr;
    operation->Ask = nullptr;
    if (!owner) return;
    owner->Forget(operation.get());
    if (done) done(result);
    if (result.Ok) owner->Changed();
}

struct TLaterResult
{
    TOperationRef Operation;
    TMountResult Result;
};

// A result known at once still arrives from the event loop, as GIO's own results do.
void FinishLater(const TOperationRef &operation, const TMountResult &result)
{
    g_idle_add(
        [](gpointer data) -> gboolean {
            const std::unique_ptr<TLaterResult> later(static_cast<TLaterResult *>(data));
            Finish(later->Operation, later->Result);
            return G_SOURCE_REMOVE;
        },
        new TLaterResult{operation, result});
}

void MountFound(GObject *, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<TOperationRef> operation(static_cast<TOperationRef *>(data));
    GFile *file = (*operation)->File.get();
    GError *error = nullptr;
    const TRef<GMount> mount(g_file_find_enclosing_mount_finish(file, result, &error));
    g_clear_error(&error);
    TMountResult outcome;
    outcome.LocalPath = Taken(g_file_get_path(file));
    if (outcome.LocalPath.empty()) {
        outcome.Code = ENOTSUP;
        outcome.Message = "The location has no local folder: the virtual file system's FUSE "
                          "service (gvfsd-fuse) is not running.";
    } else {
        outcome.Ok = true;
        if (mount && (*operation)->Owner) (*operation)->Owner->Remember(MountRecordOf(mount.get()));
    }
    Finish(*operation, outcome);
}

void MountFinished(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<TOperationRef> operation(static_cast<TOperationRef *>(data));
    GError *error = nullptr;
    const bool mounted =
        g_file_mount_enclosing_volume_finish(reinterpret_cast<GFile *>(source), result, &error);
    if (!mounted && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        Finish(*operation, Failure(error));
        g_error_free(error);
        return;
    }
    g_clear_error(&error);
    // Not cancellable: the location is mounted now, and the list must learn of it.
    GFile *file = (*operation)->File.get();
    g_file_find_enclosing_mount_async(
        file, G_PRIORITY_DEFAULT, nullptr, &MountFound, operation.release());
}

void UnmountFinished(GObject *source, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<TOperationRef> operation(static_cast<TOperationRef *>(data));
    GError *error = nullptr;
    if (!g_mount_unmount_with_operation_finish(
            reinterpret_cast<GMount *>(source), result, &error)) {
        Finish(*operation, Failure(error));
        g_error_free(error);
        return;
    }
    if ((*operation)->Owner) (*operation)->Owner->ForgetMount((*operation)->Address);
    TMountResult outcome;
    outcome.Ok = true;
    Finish(*operation, outcome);
}

// ---- The service -----------------------------------------------------------------------------

void MonitorChanged(GVolumeMonitor *, GMount *, gpointer data)
{
    auto *service = static_cast<TGioRemoteMounts *>(data);
    service->Refresh();
    service->Changed();
}

TGioRemoteMounts::TGioRemoteMounts()
{
    // The volume monitor starts GIO's helpers on the session bus: after the start-up, from the
    // event loop.
    FirstRead = g_idle_add(
        [](gpointer data) -> gboolean {
            auto *service = static_cast<TGioRemoteMounts *>(data);
            service->FirstRead = 0;
            service->Refresh();
            service->Changed();
            return G_SOURCE_REMOVE;
        },
        this);
}

TGioRemoteMounts::~TGioRemoteMounts()
{
    if (FirstRead) g_source_remove(FirstRead);
    for (const TWeakOperation &weak : Pending)
        if (const TOperationRef operation = weak.lock()) {
            operation->Owner = nullptr;
            g_cancellable_cancel(operation->Cancel.get());
        }
    if (Monitor) {
        for (const gulong handler : Handlers)
            g_signal_handler_disconnect(Monitor, handler);
        g_object_unref(Monitor);
    }
}

GVolumeMonitor *TGioRemoteMounts::VolumeMonitor()
{
    if (Monitor) return Monitor;
    Monitor = g_volume_monitor_get();
    for (const char *signal : {"mount-added", "mount-removed", "mount-changed"})
        Handlers.push_back(g_signal_connect_data(Monitor,
                                                 signal,
                                                 reinterpret_cast<GCallback>(&MonitorChanged),
                                                 this,
                                                 nullptr,
                                                 GConnectFlags{}));
    return Monitor;
}

std::vector<std::string> TGioRemoteMounts::Schemes() const
{
    std::vector<std::string> schemes;
    const char *const *supported = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (; supported && *supported; ++supported)
        if (IsNetworkScheme(*supported)) schemes.emplace_back(*supported);
    return schemes;
}

std::vector<TRemoteMount> TGioRemoteMounts::Mounts() const
{
    const std::lock_guard guard(Lock);
    std::vector<TRemoteMount> mounts;
    for (const TRemoteMount &mount : Listed)
        if (std::find(Removed.begin(), Removed.end(), mount.Address) == Removed.end())
            mounts.push_back(mount);
    for (const TRemoteMount &mount : Added)
        mounts.push_back(mount);
    return mounts;
}

void TGioRemoteMounts::Refresh()
{
    std::vector<TRemoteMount> listed;
    GList *mounts = g_volume_monitor_get_mounts(VolumeMonitor());
    for (GList *item = mounts; item; item = item->next) {
        GMount *mount = static_cast<GMount *>(item->data);
        if (g_mount_is_shadowed(mount)) continue;
        TRemoteMount record = MountRecordOf(mount);
        if (record.Scheme.empty() || record.Scheme == "file") continue;
        listed.push_back(std::move(record));
    }
    g_list_free_full(mounts, g_object_unref);
    const std::lock_guard guard(Lock);
    const auto isListed = [&](const std::string &address) {
        return std::any_of(listed.begin(), listed.end(), [&](const TRemoteMount &m) {
            return m.Address == address;
        });
    };
    std::erase_if(Added, [&](const TRemoteMount &m) { return isListed(m.Address); });
    std::erase_if(Removed, [&](const std::string &address) { return !isListed(address); });
    Listed = std::move(listed);
}

void TGioRemoteMounts::Remember(const TRemoteMount &mount)
{
    const std::lock_guard guard(Lock);
    std::erase(Removed, mount.Address);
    const auto same = [&](const TRemoteMount &m) { return m.Address == mount.Address; };
    if (std::none_of(Listed.begin(), Listed.end(), same) &&
        std::none_of(Added.begin(), Added.end(), same))
        Added.push_back(mount);
}

void TGioRemoteMounts::ForgetMount(const std::string &address)
{
    const std::lock_guard guard(Lock);
    std::erase_if(Added, [&](const TRemoteMount &m) { return m.Address == address; });
    if (std::find(Removed.begin(), Removed.end(), address) == Removed.end())
        Removed.push_back(address);
}

void TGioRemoteMounts::Forget(const TOperation *operation)
{
    std::erase_if(Pending, [&](const TWeakOperation &weak) {
        const TOperationRef pending = weak.lock();
        return !pending || pending.get() == operation;
    });
}

TOperationRef TGioRemoteMounts::Start(const std::string &address,
                                      TAskMountQuestion ask,
                                      std::function<void(const TMountResult &)> done)
{
    auto operation = std::make_shared<TOperation>();
    operation->Owner = this;
    operation->Address = address;
    operation->Ask = std::move(ask);
    operation->Done = std::move(done);
    operation->Questions.reset(g_mount_operation_new());
    operation->Cancel.reset(g_cancellable_new());
    ConnectQuestion(operation->Questions.get(),
                    "ask-password",
                    reinterpret_cast<GCallback>(&AskPassword),
                    operation);
    ConnectQuestion(operation->Questions.get(),
                    "ask-question",
                    reinterpret_cast<GCallback>(&AskQuestion),
                    operation);
    ConnectQuestion(operation->Questions.get(),
                    "show-processes",
                    reinterpret_cast<GCallback>(&ShowProcesses),
                    operation);
    Pending.push_back(operation);
    return operation;
}

void TGioRemoteMounts::Mount(const std::string &address,
                             TAskMountQuestion ask,
                             std::function<void(const TMountResult &)> done)
{
    const TOperationRef operation = Start(address, std::move(ask), std::move(done));
    operation->File.reset(g_file_new_for_uri(address.c_str()));
    g_file_mount_enclosing_volume(operation->File.get(),
                                  G_MOUNT_MOUNT_NONE,
                                  operation->Questions.get(),
                                  operation->Cancel.get(),
                                  &MountFinished,
                                  new TOperationRef(operation));
}

TRef<GMount> TGioRemoteMounts::FindMount(const std::string &address)
{
    TRef<GMount> found;
    GList *mounts = g_volume_monitor_get_mounts(VolumeMonitor());
    for (GList *item = mounts; item && !found; item = item->next) {
        GMount *mount = static_cast<GMount *>(item->data);
        const TRef<GFile> root(g_mount_get_root(mount));
        if (Taken(g_file_get_uri(root.get())) == address)
            found.reset(static_cast<GMount *>(g_object_ref(mount)));
    }
    g_list_free_full(mounts, g_object_unref);
    return found;
}

void TGioRemoteMounts::Unmount(const std::string &address,
                               TAskMountQuestion ask,
                               std::function<void(const TMountResult &)> done)
{
    const TOperationRef operation = Start(address, std::move(ask), std::move(done));
    const TRef<GMount> mount = FindMount(address);
    if (!mount) {
        TMountResult missing;
        missing.Code = ENOENT;
        missing.Message = "The location is not mounted.";
        FinishLater(operation, missing);
        return;
    }
    g_mount_unmount_with_operation(mount.get(),
                                   G_MOUNT_UNMOUNT_NONE,
                                   operation->Questions.get(),
                                   operation->Cancel.get(),
                                   &UnmountFinished,
                                   new TOperationRef(operation));
}

void TGioRemoteMounts::CancelMounts()
{
    for (const TWeakOperation &weak : Pending)
        if (const TOperationRef operation = weak.lock())
            g_cancellable_cancel(operation->Cancel.get());
}

} // namespace

std::unique_ptr<TRemoteMounts> CreateGioRemoteMounts()
{
    return std::make_unique<TGioRemoteMounts>();
}

void DispatchGioEvents()
{
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}
