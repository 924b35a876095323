// Requests of one owner on the window's thread (a column, a tree, a preview) to the I/O
// workers: each request takes the next generation, and an answer that comes back for an older
// one, or after its owner went, is dropped.
#pragma once

#include "Libraries/File.h"
#include "platform/IoWorkers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TIoRequests
{
public:
    TIoRequests() = default;
    TIoRequests(const TIoRequests &) = delete;
    TIoRequests &operator=(const TIoRequests &) = delete;

    // Runs work on a worker for a new generation. done runs on the window's thread when that
    // generation is still the current one and this object lives; otherwise stale runs there
    // (to give back what the work took), when given.
    std::shared_ptr<Platform::TIoJob> Start(std::function<void()> work,
                                            std::function<void()> done,
                                            std::function<void()> stale = {},
                                            int patience = Platform::DefaultIoPatience);
    // Answers of the requests made so far are dropped.
    void Cancel();
    std::uint64_t Current() const { return Generation; }
    // The last request has not answered yet.
    bool Pending() const;

private:
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
    std::uint64_t Generation = 0;
    std::shared_ptr<Platform::TIoJob> Last;
    std::uint64_t LastGeneration = 0;
};
