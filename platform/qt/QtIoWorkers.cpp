// The I/O worker pool: two detached threads, spare threads while the workers are stuck, and the
// done calls posted to the application object's thread. Threads are never joined, so that the
// program can end while one of them is held in the kernel by a file system that does not answer.
#include "platform/IoWorkers.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace Platform {
namespace {

using TClock = std::chrono::steady_clock;

constexpr int CoreThreads = 2;
// Spare threads are made only while no job has finished for this long and work waits.
constexpr auto StallTime = std::chrono::milliseconds(250);
constexpr int MostThreads = 32;
// A spare thread ends after this long without work.
constexpr auto SpareIdleTime = std::chrono::seconds(5);

class TJob : public TIoJob
{
public:
    TJob(std::function<void()> work, std::function<void()> done, int patience)
        : Work(std::move(work)), Done(std::move(done)), Patience(std::max(0, patience))
    {
    }
    bool Finished() const override
    {
        std::lock_guard lock(Mutex);
        return Ran;
    }
    bool Wait(int milliseconds) override
    {
        std::unique_lock lock(Mutex);
        const int allowed = std::min(std::max(0, milliseconds), Patience);
        if (Ran || allowed == 0) return Ran;
        const auto start = TClock::now();
        Changed.wait_for(lock, std::chrono::milliseconds(allowed), [this] { return Ran; });
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
        Patience = Ran ? Patience : std::max(0, Patience - static_cast<int>(waited) - 1);
        return Ran;
    }
    void Drop() override { IsDropped = true; }
    bool Dropped() const override { return IsDropped; }
    bool Withdraw() override
    {
        std::lock_guard lock(Mutex);
        if (Started) return false;
        IsDropped = true;
        return true;
    }

    // Runs the work, unless nobody cares for it any more.
    void Run()
    {
        {
            std::lock_guard lock(Mutex);
            Started = true;
        }
        try {
            if (Work && !IsDropped) Work();
        } catch (...) {
            // The work fills its records; a failure it did not catch leaves them as they were.
        }
        Work = nullptr;
        std::lock_guard lock(Mutex);
        Ran = true;
        Changed.notify_all();
    }
    std::function<void()> TakeDone() { return std::move(Done); }

    TClock::time_point Queued = TClock::now();

private:
    std::function<void()> Work;
    std::function<void()> Done;
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    bool Ran = false;
    bool Started = false;
    int Patience;
    std::atomic<bool> IsDropped{false};
};

struct TPool
{
    std::mutex Mutex;
    std::condition_variable WorkWaiting;
    std::condition_variable SupervisorWake;
    std::deque<std::shared_ptr<TJob>> Queue;
    int Threads = 0;
    int Idle = 0;
    int Running = 0;
    bool SupervisorStarted = false;
    TClock::time_point LastFinish = TClock::now();
};

TPool *PoolInstance = nullptr;
std::mutex DeliveryMutex;
bool DeliveriesStopped = false;

// A child made by fork has none of the parent's threads: it starts a pool of its own (the
// parent's lock is held across the fork, so the copy is in a known state).
void BeforeFork()
{
    DeliveryMutex.lock();
    PoolInstance->Mutex.lock();
}
void AfterForkInParent()
{
    PoolInstance->Mutex.unlock();
    DeliveryMutex.unlock();
}
void AfterForkInChild()
{
    PoolInstance = new TPool;
    DeliveryMutex.unlock();
}

// Never destroyed: detached threads may use it until the process ends.
TPool &Pool()
{
    static const bool made = [] {
        PoolInstance = new TPool;
        pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
        return true;
    }();
    (void)made;
    return *PoolInstance;
}

void Deliver(const std::shared_ptr<TJob> &job)
{
    std::lock_guard lock(DeliveryMutex);
    QCoreApplication *application = QCoreApplication::instance();
    if (DeliveriesStopped || !application) return;
    QMetaObject::invokeMethod(
        application,
        [job] {
            std::function<void()> done = job->TakeDone();
            if (!job->Dropped() && done) done();
        },
        Qt::QueuedConnection);
}

void WorkerLoop(bool spare)
{
    TPool &pool = Pool();
    std::unique_lock lock(pool.Mutex);
    for (;;) {
        ++pool.Idle;
        const bool woken = pool.WorkWaiting.wait_for(
            lock, SpareIdleTime, [&] { return !pool.Queue.empty(); });
        --pool.Idle;
        if (!woken) {
            if (spare) break;
            continue;
        }
        std::shared_ptr<TJob> job = std::move(pool.Queue.front());
        pool.Queue.pop_front();
        ++pool.Running;
        lock.unlock();
        job->Run();
        Deliver(job);
        job.reset();
        lock.lock();
        --pool.Running;
        pool.LastFinish = TClock::now();
    }
    --pool.Threads;
}

void StartThread(TPool &pool, bool spare)
{
    ++pool.Threads;
    std::thread(WorkerLoop, spare).detach();
}

// Watches for work that waits while every thread is held: then a spare thread takes it.
void SupervisorLoop()
{
    TPool &pool = Pool();
    std::unique_lock lock(pool.Mutex);
    for (;;) {
        pool.SupervisorWake.wait_for(lock, StallTime);
        if (pool.Queue.empty() || pool.Idle > 0 || pool.Threads >= MostThreads) continue;
        const auto now = TClock::now();
        if (now - pool.LastFinish >= StallTime && now - pool.Queue.front()->Queued >= StallTime)
            StartThread(pool, true);
    }
}

void RegisterApplicationEnd()
{
    static bool registered = false;
    if (registered || !QCoreApplication::instance()) return;
    registered = true;
    qAddPostRoutine(&StopIoDeliveries);
}

} // namespace

std::shared_ptr<TIoJob>
RunOnIoWorker(std::function<void()> work, std::function<void()> done, int patience)
{
    RegisterApplicationEnd();
    auto job = std::make_shared<TJob>(std::move(work), std::move(done), patience);
    TPool &pool = Pool();
    {
        std::lock_guard lock(pool.Mutex);
        while (pool.Threads < CoreThreads)
            StartThread(pool, false);
        if (!pool.SupervisorStarted) {
            pool.SupervisorStarted = true;
            std::thread(SupervisorLoop).detach();
        }
        pool.Queue.push_back(job);
    }
    pool.WorkWaiting.notify_one();
    return job;
}

void StopIoDeliveries()
{
    std::lock_guard lock(DeliveryMutex);
    DeliveriesStopped = true;
}

int PendingIoJobs()
{
    TPool &pool = Pool();
    std::lock_guard lock(pool.Mutex);
    return static_cast<int>(pool.Queue.size()) + pool.Running;
}

bool PathAnswers(const std::string &path, int patience)
{
    if (path.empty()) return true;
    const std::shared_ptr<TIoJob> job = RunOnIoWorker(
        [path] {
            TEntryStatus status;
            EntryStatus(path, status, true);
        },
        nullptr, patience);
    const bool answered = job->Wait(patience);
    job->Drop();
    return answered;
}

int IoWorkerThreads()
{
    TPool &pool = Pool();
    std::lock_guard lock(pool.Mutex);
    return pool.Threads;
}

} // namespace Platform
