// How long after a JACK peer's process is killed our WinMM layer reports the unit
// gone: the input's buffer handed back and the output refusing sends. The goal is
// 1 s, as an unplugged ALSA device is reported. The peer is this program started again
// with "--peer NAME" (a plain echo client), killed with SIGKILL. Needs a running jackd
// named in JACK_DEFAULT_SERVER (scripts/with-services.sh starts one). Closing our
// clients afterwards waits for jackd to be done with the dead one, seconds per run,
// outside the measurement.
#include "platform/api/winapi.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The environment is passed to posix_spawn, so the peer reaches the same JACK server named in
// JACK_DEFAULT_SERVER.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Peers killed in the single benchmark iteration; each kill gives one measured time.
constexpr int KILLS = 5;
// WaitFor's limit, used both for the peer to show up as a device and for its loss to be reported.
constexpr auto GIVE_UP = 10s;

// Only peer mode installs the handler that sets this flag.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// The argument is RunPeer's two-port array, with the input at 0 and the output at 1; every input
// event is copied to the output at the same frame offset.
int EchoProcess(jack_nframes_t frames, void* arg)
{
    auto** ports = static_cast<jack_port_t**>(arg);
    void* in = jack_port_get_buffer(ports[0], frames);
    void* out = jack_port_get_buffer(ports[1], frames);
    if (in == nullptr || out == nullptr)
        return 0;
    jack_midi_clear_buffer(out);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) == 0)
            jack_midi_event_write(out, event.time, event.buffer, event.size);
    }
    return 0;
}

// The peer registers under the exact name it was given, so the parent's FindDevice can match it,
// then sleeps; SIGKILL ends it without any close, which is the loss being measured.
int RunPeer(const char* name)
{
    std::signal(SIGTERM, OnSignal);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                                             &status);
    if (client == nullptr)
        return 1;
    jack_port_t* ports[2] = {jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0),
                             jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)};
    jack_set_process_callback(client, EchoProcess, ports);
    if (ports[0] == nullptr || ports[1] == nullptr || jack_activate(client) != 0)
        return 1;
    // pause returns on any caught signal, and the loop checks g_stop again, so only SIGTERM leads
    // to closing the client.
    while (g_stop == 0)
        pause();
    jack_client_close(client);
    return 0;
}

// Looks the JACK peer up through the WinMM calls, by an exact match on szPname; returns the first
// matching id, or -1 when none matches.
int FindDevice(bool output, const std::string& name)
{
    const UINT count = output ? midiOutGetNumDevs() : midiInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        if (output) {
            MIDIOUTCAPSA caps{};
            if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(id);
        } else {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(id);
        }
    }
    return -1;
}

// Polls the condition every 1 ms and returns false once GIVE_UP has passed, so a reported time is
// late by up to about 1 ms plus the condition's own cost.
template <class Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = Clock::now() + GIVE_UP;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One kill: the seconds until both directions said the unit is gone, or < 0.
double MeasureOneKill(int run)
{
    // The pid and the run number make each peer's name unique, so an exact-name open cannot
    // collide with a client left from an earlier run.
    const std::string name = "link-loss-" + std::to_string(getpid()) + "-" + std::to_string(run);
    // /proc/self/exe starts this same program again, which main turns into peer mode.
    std::string self = "/proc/self/exe";
    std::vector<std::string> args{self, "--peer", name};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t peer = -1;
    if (posix_spawn(&peer, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    // Signals the peer and then waits for it, so no zombie is left behind.
    const auto reap = [&](int signal) {
        kill(peer, signal);
        waitpid(peer, nullptr, 0);
    };
    // Both directions must show up before anything is opened, because the peer's ports appear only
    // once its client is active.
    if (!WaitFor([&] { return FindDevice(true, name) >= 0 && FindDevice(false, name) >= 0; })) {
        reap(SIGKILL);
        return -1;
    }
    HMIDIOUT out = nullptr;
    HMIDIIN in = nullptr;
    // One 256-byte input buffer is prepared, queued and started; its handback, seen as MHDR_DONE,
    // is one of the two signs of loss.
    std::vector<char> bytes(256);
    MIDIHDR buffer{};
    buffer.lpData = bytes.data();
    buffer.dwBufferLength = static_cast<DWORD>(bytes.size());
    bool open = midiOutOpen(&out, static_cast<UINT>(FindDevice(true, name)), 0, 0, CALLBACK_NULL) == 0 &&
                midiInOpen(&in, static_cast<UINT>(FindDevice(false, name)), 0, 0, CALLBACK_NULL) == 0;
    open = open && midiInPrepareHeader(in, &buffer, sizeof buffer) == 0 &&
           midiInAddBuffer(in, &buffer, sizeof buffer) == 0 && midiInStart(in) == 0;
    double seconds = -1;
    if (open) {
        // The clock starts right before the kill, so the time for spawning and opening is not
        // counted.
        const auto killedAt = Clock::now();
        reap(SIGKILL);
        // Cleared so the cleanup below does not signal or wait for the dead peer a second time.
        peer = -1;
        const bool reported = WaitFor([&] {
            // Both conditions must hold on the same poll: the input buffer handed back, and a
            // one-byte short message refused with MMSYSERR_NODRIVER.
            return (buffer.dwFlags & MHDR_DONE) != 0 && midiOutShortMsg(out, 0xF8) == MMSYSERR_NODRIVER;
        });
        if (reported)
            seconds = std::chrono::duration<double>(Clock::now() - killedAt).count();
    }
    // The peer is still running here only when opening failed before the kill.
    if (peer > 0)
        reap(SIGKILL);
    // Cleanup comes after the time is already fixed, so closing the clients, which can take
    // seconds, is never measured.
    if (in != nullptr) {
        midiInReset(in);
        midiInUnprepareHeader(in, &buffer, sizeof buffer);
        midiInClose(in);
    }
    if (out != nullptr)
        midiOutClose(out);
    return seconds;
}

// Runs all KILLS kills in its single iteration; with five times, the median is the sorted time at
// index 2, and within_goal is 1 only if the slowest kill took at most 1 s.
void BM_KilledPeerReported(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        for (int run = 0; run < KILLS; ++run) {
            const double seconds = MeasureOneKill(run);
            if (seconds < 0) {
                // Any failed kill ends the benchmark here, before the counters are set from a list
                // that may be short.
                state.SkipWithError("the peer did not start, or its loss was not reported within 10 s");
                return;
            }
            times.push_back(seconds);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["max_ms"] = times.back() * 1000;
    state.counters["within_goal"] = times.back() <= 1.0 ? 1 : 0;
}
BENCHMARK(BM_KilledPeerReported)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Peer mode is checked before benchmark::Initialize, so the peer's arguments are never read as
    // benchmark flags.
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return RunPeer(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
