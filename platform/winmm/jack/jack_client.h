// Opening JACK clients the same way everywhere: never start a server (a missing
// server must fail at once, not spawn one or wait), quiet unless a debug build, and
// named so that the device lists of every running updater leave them out.
#pragma once

#include <jack/jack.h>

#include <string>
#include <string_view>

namespace dravo::winmm {

// Null when there is no server. `server` empty means JACK's default server
// (JACK_DEFAULT_SERVER or "default"). `role` becomes part of the client's name.
jack_client_t* OpenJackClient(const std::string& server, const char* role);
// Closes a client from OpenJackClient; null is ignored.
void CloseJackClient(jack_client_t* client);
// A client of this or another running updater: its ports are no devices. Up to twenty
// copies run side by side, and their ports would otherwise fill the lists with names
// that end in " (n)", which the window's pre-selection reads as instance numbers.
bool IsUpdaterJackClient(std::string_view clientName);
// True when the ports `a` and `b` of a connection callback are our `own` port and
// the port named `peer`, in either order.
bool IsLinkBetween(jack_client_t* client, jack_port_id_t a, jack_port_id_t b, const jack_port_t* own,
                   const std::string& peer);

} // namespace dravo::winmm
