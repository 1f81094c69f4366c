// Where MIDI goes missing on a JACK server: three plain JACK clients, no code of
// our layer. A sender writes one write-sized SysEx per request, an echo answers
// each with 7 bytes, a receiver counts the answers; every client counts its
// process cycles. Run it on jackd, or on PipeWire through
//   JACK_DEFAULT_SERVER=pipewire-0 pw-jack -p 64 midi_loss_probe [messages]
// A client that ran fewer cycles than the sender in the same time missed cycles,
// and whatever reached it in one of those is gone.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Only the length matters: the echo answers any event, and the receiver counts events without
// reading them.
constexpr std::size_t REQUEST_BYTES = 4700;
// The longest main waits for an answer before it sends the next request, so each lost message adds
// up to 500 ms to the run.
constexpr auto ANSWER_LIMIT = 500ms;

// The counters are atomic because each JACK process thread writes them while main reads them; the
// sender's input and the receiver's output are registered but never connected.
struct Client {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    std::atomic<unsigned> cycles{0};
    std::atomic<unsigned> events{0}; // written (sender) or received (echo, receiver)
};

Client g_sender;
Client g_echo;
Client g_receiver;
// The handshake between main and the sender: main sets the flag, and the sender's next cycle
// writes the request and clears it; a write that fails leaves the flag set, so the next cycle
// tries again.
std::atomic<bool> g_sendOne{false};
// Filled by main before any client opens; only the sender's callback reads it after that.
std::vector<std::uint8_t> g_request;
// Counted across all three clients, for cycles where a port buffer came back null.
std::atomic<unsigned> g_nullBuffers{0};

int SenderProcess(jack_nframes_t frames, void*)
{
    // A cycle is counted even when it then finds no buffer.
    g_sender.cycles.fetch_add(1);
    void* out = jack_port_get_buffer(g_sender.out, frames);
    if (out == nullptr) {
        g_nullBuffers.fetch_add(1);
        return 0;
    }
    // Clearing the output every cycle keeps an event from the last cycle from going out again.
    jack_midi_clear_buffer(out);
    if (g_sendOne.load() && jack_midi_event_write(out, 0, g_request.data(), g_request.size()) == 0) {
        g_sendOne.store(false);
        g_sender.events.fetch_add(1);
    }
    return 0;
}

int EchoProcess(jack_nframes_t frames, void*)
{
    g_echo.cycles.fetch_add(1);
    void* in = jack_port_get_buffer(g_echo.in, frames);
    void* out = jack_port_get_buffer(g_echo.out, frames);
    if (in == nullptr || out == nullptr) {
        g_nullBuffers.fetch_add(1);
        return 0;
    }
    jack_midi_clear_buffer(out);
    static const std::uint8_t answer[7] = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0x00, 0xF7};
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) == 0) {
            // The echo counts and answers every event it receives, whatever its size.
            g_echo.events.fetch_add(1);
            jack_midi_event_write(out, event.time, answer, sizeof answer);
        }
    }
    return 0;
}

int ReceiverProcess(jack_nframes_t frames, void*)
{
    g_receiver.cycles.fetch_add(1);
    void* in = jack_port_get_buffer(g_receiver.in, frames);
    if (in == nullptr) {
        g_nullBuffers.fetch_add(1);
        return 0;
    }
    // Adds up the events of this cycle without reading them.
    g_receiver.events.fetch_add(jack_midi_get_event_count(in));
    return 0;
}

// Opened without JackUseExactName, so the server may rename a client whose name is taken; returns
// false on the first failure, leaving any opened client in c.client for Close.
bool Open(Client& c, const char* name, JackProcessCallback process)
{
    jack_status_t status{};
    c.client = jack_client_open(name, JackNoStartServer, &status);
    if (c.client == nullptr)
        return false;
    c.in = jack_port_register(c.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    c.out = jack_port_register(c.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(c.client, process, nullptr);
    return c.in != nullptr && c.out != nullptr && jack_activate(c.client) == 0;
}

// Deactivates before closing, and does nothing for a client that was never opened.
void Close(Client& c)
{
    if (c.client != nullptr) {
        jack_deactivate(c.client);
        jack_client_close(c.client);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to 2000 messages; atoi gives 0 for text that is not a number, and then nothing is
    // sent and only the report is printed.
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    g_request.assign(REQUEST_BYTES, 0x11);
    g_request.front() = 0xF0;
    g_request.back() = 0xF7;
    // The && stops at the first client that fails, so the clients after it stay null, and Close
    // skips them.
    const bool opened = Open(g_sender, "probe-sender", SenderProcess) && Open(g_echo, "probe-echo", EchoProcess) &&
                        Open(g_receiver, "probe-receiver", ReceiverProcess);
    // The chain runs from the sender's output to the echo's input and from the echo's output to
    // the receiver's input.
    if (!opened || jack_connect(g_sender.client, jack_port_name(g_sender.out), jack_port_name(g_echo.in)) != 0 ||
        jack_connect(g_echo.client, jack_port_name(g_echo.out), jack_port_name(g_receiver.in)) != 0) {
        std::fprintf(stderr, "midi_loss_probe: no JACK server, or it refused the clients\n");
        Close(g_receiver);
        Close(g_echo);
        Close(g_sender);
        return 1;
    }
    std::this_thread::sleep_for(300ms); // the links settle
    // These cycle counts are taken after the settling pause, so the report counts only the cycles
    // of the measured span.
    const unsigned startCycles[3] = {g_sender.cycles.load(), g_echo.cycles.load(), g_receiver.cycles.load()};
    const auto start = std::chrono::steady_clock::now();
    // Only one request is in flight at a time: main waits until the receiver's count moves or
    // ANSWER_LIMIT passes, then sends the next.
    for (int i = 0; i < messages; ++i) {
        const unsigned before = g_receiver.events.load();
        g_sendOne.store(true);
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_LIMIT;
        while (g_receiver.events.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(200us);
    }
    // Gives answers still in flight time to arrive before the counters are read.
    std::this_thread::sleep_for(100ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Cycle counts are compared against the sender's: if the sender ran 10,000 cycles and the echo
    // 9,990, the echo missed 10 cycles, and what reached it in them is lost.
    std::printf("quantum %u: %u sent, %u reached the echo, %u answers arrived, in %.1f s; cycles sender %u "
                "echo %u receiver %u; cycles without a buffer %u\n",
                jack_get_buffer_size(g_sender.client), g_sender.events.load(), g_echo.events.load(),
                g_receiver.events.load(), seconds, g_sender.cycles.load() - startCycles[0],
                g_echo.cycles.load() - startCycles[1], g_receiver.cycles.load() - startCycles[2], g_nullBuffers.load());
    // The clients are closed in the reverse of the order they were opened.
    Close(g_receiver);
    Close(g_echo);
    Close(g_sender);
    return 0;
}
