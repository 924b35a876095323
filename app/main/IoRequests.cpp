// Generations of the requests to the I/O workers.
#include "app/main/IoRequests.h"

std::shared_ptr<Platform::TIoJob> TIoRequests::Start(std::function<void()> work,
                                                     std::function<void()> done,
                                                     std::function<void()> stale,
                                                     int patience)
{
    // Work that no worker took up yet is not wanted any more.
    if (Last) Last->Withdraw();
    // The pre-increment makes the first request's generation 1. Cancel also moves Generation on,
    // so an answer made before a Cancel no longer matches.
    const std::uint64_t generation = ++Generation;
    std::weak_ptr<int> alive = Alive;
    auto answer = [this, alive, generation, done = std::move(done), stale = std::move(stale)] {
        // The expiry test comes first, and && stops there, so Generation is read through this only
        // while the object still lives.
        if (!alive.expired() && generation == Generation) {
            if (done) done();
        } else if (stale) {
            stale();
        }
    };
    Last = Platform::RunOnIoWorker(std::move(work), std::move(answer), patience);
    // Pending compares this with Generation, so it turns false after a Cancel or a newer Start
    // even while Last still runs.
    LastGeneration = generation;
    return Last;
}

bool TIoRequests::Pending() const
{
    return Last && LastGeneration == Generation && !Last->Finished();
}

void TIoRequests::Cancel()
{
    if (Last) Last->Withdraw();
    ++Generation;
}
