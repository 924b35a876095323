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
            lock.unlock();
            question();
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
    bool Run(std::function<void()> work, const std::function<bool()> &tick)
    {
        const auto body = [work = std::move(work), keep = shared_from_this()] {
            work();
            std::lock_guard lock(keep->Mutex);
            keep->Finished = true;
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
                if (deadline == std::chrono::steady_clock::time_point{}) deadline = now + std::chrono::milliseconds(500);
                if (now < deadline) continue;
                Abandoned = true;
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

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()> *Pending = nullptr;
    bool Answered = false, Finished = false, Abandoned = false, Inline = false;
};

} // namespace Platform

