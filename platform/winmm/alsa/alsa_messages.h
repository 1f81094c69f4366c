// alsa-lib prints its own errors on stderr (a failed ioctl, a name it does not know);
// none of them may reach the user. Called before any alsa-lib call of the backend.
#pragma once

namespace dravo::winmm {

// Sets a handler for alsa-lib's messages once per process: silent, and in a debug
// build forwarding each message to stderr with an "alsa: " prefix.
void QuietAlsaLib();

} // namespace dravo::winmm
