// Round trip of one write-sized SysEx (4,700 bytes) and a 7-byte reply through
// our WinMM layer, the updater's own ports (midi/) on the host's side: to a unit
// behind the kernel's USB-MIDI driver (a gadget whose own side this program also
// serves, --echo), or to a JACK client that replies in the same cycle (--jack-echo).
//   gadget_roundtrip --echo DEVICE              reply on DEVICE until SIGTERM
//   gadget_roundtrip --jack-echo CLIENT         reply from JACK client CLIENT until SIGTERM
//   gadget_roundtrip --send DEVICE [COUNT]      COUNT round trips to DEVICE, then a summary
#include "midi/device_name.h"
#include "midi/dx_min.h"
#include "midi/dx_mout.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Echo and JackProcess answer only a message of exactly this length, so a request that arrives
// split or cut short gets no reply.
constexpr std::size_t REQUEST_BYTES = 4700;
constexpr std::array<std::uint8_t, 7> REPLY = {0xF0, 0x52, 0x00, 0x64, 0x33, 0x00, 0xF7};
// Per round trip in Send: a reply that has not arrived this long after the send counts as lost.
constexpr auto REPLY_WAIT = std::chrono::seconds(2);

// Written by the signal handler and polled by the loops in Echo, JackEcho and Send; a volatile
// sig_atomic_t is what the language lets a handler write.
volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnStop(int)
{
    g_stop = 1;
}

// Walks Port's devices in index order and returns the first whose name matches exactly, or -1 when
// none does; the name buffer starts zeroed on each pass.
template <typename Port>
std::int32_t FindDevice(const std::string& device)
{
    for (std::int32_t i = 0; i < Port::GetDeviceCount(); ++i) {
        std::array<char, dravo::DEVICE_NAME_CAPACITY> name{};
        Port::GetDeviceName(i, name);
        if (device == name.data())
            return i;
    }
    return -1;
}

// The request is framed as SysEx by 0xF0 and 0xF7, and each data byte is its index masked to 7
// bits, so it stays below 0x80 as a MIDI data byte must: byte 127 holds 127, byte 128 holds 0 and
// byte 129 holds 1.
std::vector<std::uint8_t> Request()
{
    std::vector<std::uint8_t> bytes(REQUEST_BYTES);
    bytes.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

// Both directions are looked up by the same device name; the output is opened first and the input
// is started last, and Open fails if either lookup gives -1 or Open or Start returns 0.
struct Ports {
    dravo::CDxMIn in;
    dravo::CDxMOut out;
    bool Open(const std::string& device)
    {
        const std::int32_t input = FindDevice<dravo::CDxMIn>(device);
        const std::int32_t output = FindDevice<dravo::CDxMOut>(device);
        if (input < 0 || output < 0 || out.Open(output) == 0)
            return false;
        in.SetDeviceIndex(input);
        return in.Start() != 0;
    }
};

// The unit's side: every whole request answered at once, anything else dropped.
int Echo(const std::string& device)
{
    Ports ports;
    if (!ports.Open(device)) {
        std::fprintf(stderr, "gadget_roundtrip: no device %s\n", device.c_str());
        return 1;
    }
    std::puts("gadget_roundtrip: echo ready");
    std::fflush(stdout);
    // Runs until a signal sets g_stop or the input reports its device lost.
    while (g_stop == 0 && !ports.in.DeviceLost()) {
        const auto message = ports.in.Front();
        // With nothing queued, the loop polls again after 200 µs.
        if (message.empty()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // Every message is popped whether or not it is whole, so anything other than a 4,700-byte
        // message is dropped unanswered.
        const bool whole = message.size() == REQUEST_BYTES;
        ports.in.PopFront();
        if (whole)
            ports.out.SendCopy(REPLY);
    }
    return 0;
}

// These are globals because the process callback is registered with a null argument and reaches
// its ports through them.
jack_port_t* g_jackIn = nullptr;
jack_port_t* g_jackOut = nullptr;

// JACK calls this on its process thread each cycle; the output buffer must be cleared every cycle,
// and the reply is written at the request's frame offset, so it leaves in the same cycle the
// request came in.
int JackProcess(jack_nframes_t frames, void*)
{
    void* in = jack_port_get_buffer(g_jackIn, frames);
    void* out = jack_port_get_buffer(g_jackOut, frames);
    // A cycle without a buffer on either port is skipped.
    if (in == nullptr || out == nullptr)
        return 0;
    jack_midi_clear_buffer(out);
    for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) == 0 && event.size == REQUEST_BYTES)
            jack_midi_event_write(out, event.time, REPLY.data(), REPLY.size());
    }
    return 0;
}

int JackEcho(const std::string& name)
{
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server is running, and JackUseExactName makes
    // it fail rather than take another name, so peers can find the client by the name given.
    jack_client_t* client =
        jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (client == nullptr) {
        std::fprintf(stderr, "gadget_roundtrip: no JACK client %s\n", name.c_str());
        return 1;
    }
    g_jackIn = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    g_jackOut = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The callback has to be set before jack_activate for the first cycle to use it.
    jack_set_process_callback(client, JackProcess, nullptr);
    if (g_jackIn == nullptr || g_jackOut == nullptr || jack_activate(client) != 0)
        return 1;
    // The flush sends the ready line at once even when stdout is a pipe, where stdio would
    // otherwise hold it back.
    std::puts("gadget_roundtrip: echo ready");
    std::fflush(stdout);
    // The main thread only waits here, because every reply comes from JackProcess on JACK's
    // thread.
    while (g_stop == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jack_deactivate(client);
    jack_client_close(client);
    return 0;
}

// Each round trip notes the input's arrival count, sends, and stops its timer when the count moves
// or REPLY_WAIT passes; a failed send or an unchanged count counts as lost.
int Send(const std::string& device, int count)
{
    Ports ports;
    if (!ports.Open(device)) {
        std::fprintf(stderr, "gadget_roundtrip: no device %s\n", device.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> request = Request();
    std::vector<double> micros;
    int lost = 0;
    for (int i = 0; i < count && g_stop == 0; ++i) {
        const std::uint64_t before = ports.in.ArrivalCount();
        const auto start = Clock::now();
        if (ports.out.SendCopy(request) == 0) {
            ++lost;
            continue;
        }
        // The wait spins with yield rather than sleeping, so the time taken to wake up does not
        // add to the measured time.
        while (ports.in.ArrivalCount() == before && Clock::now() - start < REPLY_WAIT)
            std::this_thread::yield();
        const auto end = Clock::now();
        // The whole input queue is emptied, so the next round trip starts with nothing queued.
        while (!ports.in.Front().empty())
            ports.in.PopFront();
        if (ports.in.ArrivalCount() == before) {
            ++lost;
            continue;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // Exits 1 when not one round trip got a reply, before any statistics run on an empty list.
    if (micros.empty()) {
        std::printf("%s: no reply in %d round trips\n", device.c_str(), count);
        return 1;
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (const double m : micros)
        sum += m;
    // From the sorted times the median is at index size/2 and the 90th percentile at size*9/10:
    // with 300 samples these are indices 150 and 270, and with a single sample both are index 0.
    std::printf("%s: %zu round trips, median %.0f us, 90th %.0f us, mean %.0f us, lost %d\n", device.c_str(),
                micros.size(), micros[micros.size() / 2], micros[micros.size() * 9 / 10], sum / micros.size(), lost);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM and SIGINT both set g_stop, so a running loop ends and main returns normally.
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--echo")
        return Echo(args[1]);
    if (args.size() >= 2 && args[0] == "--jack-echo")
        return JackEcho(args[1]);
    if (args.size() >= 2 && args[0] == "--send")
        return Send(args[1], args.size() >= 3 ? std::max(1, std::atoi(args[2].c_str())) : 300);
    std::fputs("usage: gadget_roundtrip --echo DEVICE | --jack-echo CLIENT | --send DEVICE [COUNT]\n", stderr);
    // Exit code 2 marks a usage error, apart from 1 for a device or client that could not be
    // found.
    return 2;
}
