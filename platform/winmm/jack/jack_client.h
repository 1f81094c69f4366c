// Opening JACK clients the same way everywhere: never start a server (a missing
// server must fail at once, not spawn one or wait), quiet unless a debug build, and
// named so that the device lists of every running updater leave them out.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <jack/jack.h>

#include <string>
#include <string_view>

namespace dravo::winmm {

// Null when there is no server. `server` empty means JACK's default server
// (JACK_DEFAULT_SERVER or "default"). `role` becomes part of the client's name.
jack_client_t* OpenJackClient(const std::string& server, const char* role);
// Closes a client from OpenJackClient; null is ignored.
void CloseJackClient(jack_client_t* client);

// What a device's client is called back for; each callback is given `self`.
struct JackDeviceCallbacks {
    JackProcessCallback process;
    JackShutdownCallback shutdown;
    JackPortRegistrationCallback portRegistration;
    JackPortConnectCallback portConnect;
    JackClientRegistrationCallback clientRegistration;
    void* self;
};

// Opens the client of one device: a client with one MIDI port, both named "in" for
// an input device and "out" for an output device, the callbacks set, activated, and
// its port connected with the port named `peer` (the peer's output to our input, or
// our output to the peer's input). `client` and `port` are set as soon as each
// exists, before any callback can run, and stay set when a later step fails: the
// device closes the client as it goes. MMSYSERR_NODRIVER without a server, when
// activation fails or when the peer's port went away since the list was made;
// MMSYSERR_NOMEM when the port cannot be registered.
MMRESULT OpenJackDevice(const std::string& server, Direction direction, const std::string& peer,
                        const JackDeviceCallbacks& callbacks, jack_client_t*& client, jack_port_t*& port);
// A client of this or another running updater: its ports are no devices. Up to twenty
// copies run side by side, and their ports would otherwise fill the lists with names
// that end in " (n)", which the window's pre-selection reads as instance numbers.
bool IsUpdaterJackClient(std::string_view clientName);
} // namespace dravo::winmm
