// The player as an MPRIS2 service on the session bus (org.mpris.MediaPlayer2.velmordian).
#pragma once

#include "platform/Mpris.h"

#include <memory>
#include <string>

// Publishes on the bus at the address (empty: the session bus); a service that could not get
// its name stays unpublished and does nothing.
std::unique_ptr<TMprisService> CreateQtMprisService(TMprisRequests requests,
                                                    const std::string &busAddress = {});
