// What the program needs to know of its connection to the session bus.
#pragma once

namespace Platform {

// A connection to the session bus is still being made: a thread may be held by a bus that
// accepts and never answers, so the program ends without waiting for it.
bool SessionBusConnecting();

} // namespace Platform
