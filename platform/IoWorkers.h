// A small pool of I/O workers for the calls that can block on a path whose file system stops
// answering (a network or FUSE mount): listings, statuses, reading heads of files, decoding
// pictures, free space. The work runs on a worker; its done call runs later on the window's
// thread, from its event loop. Workers touch no program state: the work fills plain records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

// One piece of work handed to the workers.
class TIoJob
{
public:
    virtual ~TIoJob() = default;
    // The work has run (its records may be read on the window's thread).
    virtual bool Finished() const = 0;
    // Waits until the work has run, at most milliseconds and at most what is left of the job's
    // patience: the time waited is taken from it, so a job that kept its caller waiting once is
    // not waited for again. True when the work has run.
    virtual bool Wait(int milliseconds) = 0;
    // Its done call will not be made: the caller took the records itself or stopped caring. A
    // worker stuck in the kernel on it is left to finish on its own.
    virtual void Drop() = 0;
    virtual bool Dropped() const = 0;
    // Takes the job back when no worker has started it: then it never runs and its done call
    // is never made (true). A started job goes on (false).
    virtual bool Withdraw() = 0;
};

// How long, in all, callers may wait on one job before they go on without its records.
constexpr int DefaultIoPatience = 250;

// Runs work on a worker, then done on the window's thread unless the job was dropped first.
// There are two workers; while every worker has been held by one job for a while (a file system
// that does not answer) and work waits, a spare thread takes it, up to a few of them.
std::shared_ptr<TIoJob> RunOnIoWorker(std::function<void()> work,
                                      std::function<void()> done,
                                      int patience = DefaultIoPatience);

// From now on no done call is handed over (the program ends; workers may still be stuck). The
// application object's end does the same. Without an application object done calls are never
// made: callers wait for their records.
void StopIoDeliveries();

// Jobs that have not run yet or are running.
int PendingIoJobs();
// Whether the file system of the path answers within the patience (milliseconds): the path's
// status is looked at on a worker. An empty path answers.
bool PathAnswers(const std::string &path, int patience = 1000);
// Threads of the pool, the two workers and the spare threads alive now.
int IoWorkerThreads();

} // namespace Platform
