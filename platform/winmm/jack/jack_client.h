// Opening JACK clients the same way everywhere: never start a server (a missing
// server must fail at once, not spawn one or wait), quiet unless a debug build, and
// remember which clients are ours so the device list leaves them out.
#pragma once

#include <jack/jack.h>

#include <string>

namespace dravo::winmm {

// Null when there is no server. `server` empty means JACK's default server
// (JACK_DEFAULT_SERVER or "default").
jack_client_t* OpenJackClient(const std::string& server, const char* name);
// Closes a client from OpenJackClient; null is ignored.
void CloseJackClient(jack_client_t* client);
bool IsOwnJackClient(const std::string& clientName);

} // namespace dravo::winmm
