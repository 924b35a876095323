// The media control over Qt Multimedia with the GStreamer backend.
#pragma once

#include "platform/MediaBackend.h"

#include <memory>

// Pins the GStreamer backend before the first media object is made (the FFmpeg backend of
// Qt 6.4 crashes without an audio device).
void PinQtMediaBackend();

std::unique_ptr<TMediaBackend> CreateQtMediaBackend();
