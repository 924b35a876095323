// The disk service over UDisks2 on the system bus.
#pragma once

#include "platform/RemovableMedia.h"

#include <memory>
#include <string>

// The client for this process, on the system bus (or the bus at the address). It reads the
// volumes once the event loop runs and follows the service's changes; without the service its
// list stays empty and every request fails with the bus's words.
std::unique_ptr<TRemovableMedia> CreateQtRemovableMedia(const std::string &busAddress = {});
