// Work on a thread of its own whose questions are answered on the window's thread: the work
// asks, the window's thread runs the question while the work waits, and in between keeps its
// dialog answering. A file system that stops answering holds only the work's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

class TWindowBridge : public std::enable_shared_from_this<TWindowBridge>
{
public:
    // The work's progress: bytes of the item at hand, of everything so far, and in all.
    std::atomic<std::uint64_t> MemberDone{0}, AllDone{0}, Total{0};
    std::atomic<bool> Cancelled{false};
    // What the work has done that the dialog shows: files and folders made since the window's
    // thread last took them, and the member at hand.
    std::atomic<std::uint64_t> Files{0}, Directories{0}, CurrentSize{0};
    void SetCurrent(std::string source, std::string destination, std::uint64_t size)
    {
        std::lock_guard lock(CurrentMutex);
        CurrentSource = std::move(source);
        CurrentDestination = std::move(destination);
        CurrentSize = size;
    }
    bool TakeCurrent(std::string &source, std::string &destination)
    {
        std::lock_guard lock(CurrentMutex);
        if (CurrentSource.empty()) return false;
        source = CurrentSource;
        destination = CurrentDestination;
        return true;
    }

    // On the work's thread: runs the question on the window's thread and waits for it; once the
    // window's thread has let go of the work, nothing is asked any more (false).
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

    // On the window's thread: runs the work on a thread of its own, answering its questions and
    // calling tick every 50 ms (false asks the work to stop). The work gets half a second to stop
    // once asked; one held in the kernel is then let go of (false).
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
                if (std::chrono::steady_clock::now() < deadline) continue;
                Abandoned = true;
                Changed.notify_all();
                return false;
            }
            lock.unlock();
            const bool goOn = tick();
            lock.lock();
            if (!goOn) {
                Cancelled = true;
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            }
        }
        return true;
    }

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    const std::function<void()> *Pending = nullptr;
    bool Answered = false, Finished = false, Abandoned = false, Inline = false;
    std::mutex CurrentMutex;
    std::string CurrentSource, CurrentDestination;
};

