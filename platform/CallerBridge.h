// Work on a thread of its own whose questions are answered on the caller's thread (the window's):
// the work asks, the caller runs the question while the work waits, and in between keeps
// answering through its tick. A file system that stops answering holds only the work's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace Platform {

class TCallerBridge : public std::enable_shared_from_this<TCallerBridge>
{
public:
    // The bridge whose work runs on this thread; null on any other thread (the window's).
    static TCallerBridge *Current() { return CurrentHere(); }
    // Whether the caller asked the work on this thread to stop; false off any bridge. A work
    // checks it before a step the person would not want once they pressed Cancel.
    static bool CancelledHere()
    {
        const TCallerBridge *bridge = Current();
        return bridge && bridge->Cancelled;
    }
    // How many works the caller let go of are still held (in the kernel, or ending).
    static int Held() { return HeldCount().load(); }

    // Set once the caller asked the work to stop (tick said so, or a question did): the work
    // looks at it between its steps.
    std::atomic<bool> Cancelled{false};

    // On the work's thread: runs the question on the caller's thread and waits for it; once the
    // caller has let go of the work, nothing is asked any more (false).
    bool Ask(const std::function<void()> &question)
    {
        std::unique_lock lock(Mutex);
        if (Abandoned) return false;
        if (Inline) {
            // Asked on the caller's thread itself: what the question shows goes where the
            // caller's own would.
            lock.unlock();
            TCallerBridge *const self = CurrentHere();
            CurrentHere() = Outer;
            question();
            CurrentHere() = self;
            return true;
        }
        Pending = &question;
        Answered = false;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Answered || Abandoned; });
        return Answered;
    }

    // On the caller's thread: runs the work on a thread of its own, answering its questions and
    // calling tick every 50 ms (false asks the work to stop). The work gets half a second to stop
    // once asked; one held in the kernel is then let go of (false), and asks nothing more.
    bool Run(std::function<void()> work, const std::function<bool()> &tick,
             std::chrono::milliseconds grace = std::chrono::milliseconds(500))
    {
        const auto body = [work = std::move(work), keep = shared_from_this()] {
            TCallerBridge *const outer = CurrentHere();
            keep->Outer = outer;
            CurrentHere() = keep.get();
            work();
            CurrentHere() = outer;
            std::lock_guard lock(keep->Mutex);
            keep->Finished = true;
            if (keep->Abandoned) --HeldCount();
            keep->Changed.notify_all();
        };
        try {
            std::thread(body).detach();
        } catch (const std::system_error &) {
            // No thread to be had: the work runs here, its questions asked directly.
            Inline = true;
            body();
            return true;
        }
        std::unique_lock lock(Mutex);
        std::chrono::steady_clock::time_point deadline{};
        while (!Finished) {
            Changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return Finished || Pending; });
            if (Pending) {
                const std::function<void()> *question = Pending;
                Pending = nullptr;
                lock.unlock();
                (*question)();
                lock.lock();
                Answered = true;
                Changed.notify_all();
                continue;
            }
            if (Finished) break;
            if (Cancelled) {
                const auto now = std::chrono::steady_clock::now();
                if (deadline == std::chrono::steady_clock::time_point{}) deadline = now + grace;
                if (now < deadline) continue;
                Abandoned = true;
                ++HeldCount();
                Changed.notify_all();
                return false;
            }
            lock.unlock();
            const bool goOn = tick();
            lock.lock();
            if (!goOn) Cancelled = true;
        }
        return true;
    }

    // Whether the work has ended; a work let go of may still be held.
    bool Ended()
    {
        std::lock_guard lock(Mutex);
        return Finished;
    }
    // Waits at most the given time for the work to end; true when it has.
    bool WaitEnded(std::chrono::milliseconds patience)
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, patience, [this] { return Finished; });
    }

private:
    static TCallerBridge *&CurrentHere()
    {
        thread_local TCallerBridge *current = nullptr;
        return current;
    }
    static std::atomic<int> &HeldCount()
    {
        static std::atomic<int> count{0};
        return count;
    }
    std::mutex Mutex;
    std::condition_variable Changed;
    // The bridge of the thread that ran this one's work inline (none on the window's thread).
    TCallerBridge *Outer = nullptr;
    const std::function<void()> *Pending = nullptr;
    bool Answered = false, Finished = false, Abandoned = false, Inline = false;
};

// Runs what must happen on the window's thread: asked through the bridge whose work runs on this
// thread, or run here on any other; false when the window's thread let go of this work.
inline bool OnCallerThread(const std::function<void()> &action)
{
    if (TCallerBridge *bridge = TCallerBridge::Current()) return bridge->Ask(action);
    action();
    return true;
}

} // namespace Platform

