// Round trip of one write-sized SysEx (4,700 bytes) and the unit's 7-byte reply over
// jackd, through our WinMM layer and through JACK's own API alone, with a unit that
// replies in the cycle that brought the request and with one that replies a cycle later. Both sides use the
// same shape: one client sends to the unit, another receives from it, and a plain
// thread waits for the reply. Needs a running jackd named in JACK_DEFAULT_SERVER
// (start it with -p 64 at 48 kHz, as scripts/with-services.sh does).
#include "platform/api/winapi.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t REQUEST_BYTES = 4700;
constexpr std::size_t REPLY_BYTES = 7;
constexpr int ROUND_TRIPS = 400;

std::vector<std::uint8_t> Request()
{
    std::vector<std::uint8_t> bytes(REQUEST_BYTES);
    bytes.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

jack_client_t* OpenClient(const std::string& name)
{
    jack_status_t status{};
    return jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
}

// Waits for a semaphore at most one second; false on time-out.
bool WaitOneSecond(sem_t& semaphore)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    while (sem_timedwait(&semaphore, &deadline) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// When the unit's reply leaves: in the cycle that brought the request, as from the
// fastest peer JACK allows, or in the next one, as from a unit behind a USB driver
// or another program.
enum class ReplyCycle { Same, Next };

// The unit: answers every SysEx of the request's size with a 7-byte SysEx.
class ReplyingUnit {
public:
    ReplyingUnit(const std::string& name, ReplyCycle cycle)
        : m_client(OpenClient(name))
        , m_cycle(cycle)
    {
        if (m_client == nullptr)
            return;
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, Process, this);
        jack_activate(m_client);
    }
    ~ReplyingUnit()
    {
        if (m_client != nullptr) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
    bool ok() const { return m_client != nullptr && m_in != nullptr && m_out != nullptr; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto& unit = *static_cast<ReplyingUnit*>(self);
        void* in = jack_port_get_buffer(unit.m_in, frames);
        void* out = jack_port_get_buffer(unit.m_out, frames);
        jack_midi_clear_buffer(out);
        static constexpr std::uint8_t reply[REPLY_BYTES] = {0xF0, 0x52, 0x00, 0x64, 0x33, 0x00, 0xF7};
        // Replies owed since the cycle before go out first, ahead of this cycle's requests.
        for (; unit.m_owed > 0; --unit.m_owed)
            jack_midi_event_write(out, 0, reply, REPLY_BYTES);
        for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) != 0 || event.size != REQUEST_BYTES)
                continue;
            if (unit.m_cycle == ReplyCycle::Same)
                jack_midi_event_write(out, event.time, reply, REPLY_BYTES);
            else
                ++unit.m_owed;
        }
        return 0;
    }

    jack_client_t* m_client;
    const ReplyCycle m_cycle;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
    int m_owed = 0; // touched by the process callback alone
};

// JACK's own API alone: a sending client and a receiving client.
class RawHost {
public:
    RawHost(const std::string& prefix, const std::string& unit)
        : m_request(Request())
        , m_sender(OpenClient(prefix + "-send"))
        , m_receiver(OpenClient(prefix + "-receive"))
    {
        sem_init(&m_replied, 0, 0);
        if (m_sender == nullptr || m_receiver == nullptr)
            return;
        m_out = jack_port_register(m_sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_in = jack_port_register(m_receiver, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_sender, SendProcess, this);
        jack_set_process_callback(m_receiver, ReceiveProcess, this);
        jack_activate(m_sender);
        jack_activate(m_receiver);
        m_ok = jack_connect(m_sender, jack_port_name(m_out), (unit + ":in").c_str()) == 0 &&
               jack_connect(m_receiver, (unit + ":out").c_str(), jack_port_name(m_in)) == 0;
    }
    ~RawHost()
    {
        for (jack_client_t* client : {m_sender, m_receiver}) {
            if (client != nullptr) {
                jack_deactivate(client);
                jack_client_close(client);
            }
        }
        sem_destroy(&m_replied);
    }
    bool ok() const { return m_ok; }

    bool RoundTrip()
    {
        m_pending.store(true, std::memory_order_release);
        return WaitOneSecond(m_replied);
    }

private:
    static int SendProcess(jack_nframes_t frames, void* self)
    {
        auto& host = *static_cast<RawHost*>(self);
        void* out = jack_port_get_buffer(host.m_out, frames);
        jack_midi_clear_buffer(out);
        if (host.m_pending.exchange(false, std::memory_order_acquire))
            jack_midi_event_write(out, 0, host.m_request.data(), host.m_request.size());
        return 0;
    }
    static int ReceiveProcess(jack_nframes_t frames, void* self)
    {
        auto& host = *static_cast<RawHost*>(self);
        void* in = jack_port_get_buffer(host.m_in, frames);
        for (jack_nframes_t i = 0; i < jack_midi_get_event_count(in); ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) == 0 && event.size == REPLY_BYTES)
                sem_post(&host.m_replied);
        }
        return 0;
    }

    std::vector<std::uint8_t> m_request;
    jack_client_t* m_sender;
    jack_client_t* m_receiver;
    jack_port_t* m_out = nullptr;
    jack_port_t* m_in = nullptr;
    std::atomic<bool> m_pending{false};
    sem_t m_replied;
    bool m_ok = false;
};

// Our layer, used as the updater's ports use it.
class LayerHost {
public:
    explicit LayerHost(const std::string& unit)
        : m_request(Request())
        , m_reply(8192)
    {
        sem_init(&m_replied, 0, 0);
        const int outId = FindDevice(true, unit);
        const int inId = FindDevice(false, unit);
        if (outId < 0 || inId < 0)
            return;
        if (midiOutOpen(&m_out, static_cast<UINT>(outId), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            return;
        if (midiInOpen(&m_in, static_cast<UINT>(inId), reinterpret_cast<DWORD_PTR>(&Callback),
                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
            return;
        m_replyHeader.lpData = reinterpret_cast<LPSTR>(m_reply.data());
        m_replyHeader.dwBufferLength = static_cast<DWORD>(m_reply.size());
        midiInPrepareHeader(m_in, &m_replyHeader, sizeof(MIDIHDR));
        midiInAddBuffer(m_in, &m_replyHeader, sizeof(MIDIHDR));
        m_ok = midiInStart(m_in) == MMSYSERR_NOERROR;
    }
    ~LayerHost()
    {
        if (m_in != nullptr) {
            midiInStop(m_in);
            midiInReset(m_in);
            midiInUnprepareHeader(m_in, &m_replyHeader, sizeof(MIDIHDR));
            midiInClose(m_in);
        }
        if (m_out != nullptr)
            midiOutClose(m_out);
        sem_destroy(&m_replied);
    }
    bool ok() const { return m_ok; }

    bool RoundTrip()
    {
        MIDIHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(m_request.data());
        header.dwBufferLength = static_cast<DWORD>(m_request.size());
        if (midiOutPrepareHeader(m_out, &header, sizeof header) != MMSYSERR_NOERROR ||
            midiOutLongMsg(m_out, &header, sizeof header) != MMSYSERR_NOERROR)
            return false;
        const bool replied = WaitOneSecond(m_replied);
        // MHDR_DONE is set once the message is in the port buffer, so normally before the
        // reply comes; the header must not go while the layer may still read it.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (!(std::atomic_ref<DWORD>(header.dwFlags).load() & MHDR_DONE)) {
            if (Clock::now() > deadline)
                midiOutReset(m_out);
            std::this_thread::yield();
        }
        midiOutUnprepareHeader(m_out, &header, sizeof header);
        return replied;
    }

private:
    static int FindDevice(bool output, const std::string& name)
    {
        const UINT count = output ? midiOutGetNumDevs() : midiInGetNumDevs();
        for (UINT id = 0; id < count; ++id) {
            char found[MAXPNAMELEN] = {};
            if (output) {
                MIDIOUTCAPSA caps{};
                midiOutGetDevCapsA(id, &caps, sizeof caps);
                std::memcpy(found, caps.szPname, sizeof found);
            } else {
                MIDIINCAPSA caps{};
                midiInGetDevCapsA(id, &caps, sizeof caps);
                std::memcpy(found, caps.szPname, sizeof found);
            }
            if (name == found)
                return static_cast<int>(id);
        }
        return -1;
    }

    static void CALLBACK Callback(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto& host = *reinterpret_cast<LayerHost*>(instance);
        auto* header = reinterpret_cast<MIDIHDR*>(param1);
        if (message != MIM_LONGDATA || header->dwBytesRecorded == 0)
            return;
        const bool isReply = header->dwBytesRecorded == REPLY_BYTES;
        midiInAddBuffer(handle, header, sizeof(MIDIHDR)); // as the input port does
        if (isReply)
            sem_post(&host.m_replied);
    }

    std::vector<std::uint8_t> m_request;
    std::vector<std::uint8_t> m_reply;
    MIDIHDR m_replyHeader{};
    HMIDIOUT m_out = nullptr;
    HMIDIIN m_in = nullptr;
    sem_t m_replied;
    bool m_ok = false;
};

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

template <class Host>
bool Measure(Host& host, std::vector<double>& microseconds)
{
    const auto start = Clock::now();
    if (!host.RoundTrip())
        return false;
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return true;
}

void BM_RoundTrip4700ByteSysExAnd7ByteReply(benchmark::State& state, ReplyCycle cycle)
{
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
        state.SkipWithError("JACK_DEFAULT_SERVER is not set: start jackd -p 64 -r 48000 first");
        return;
    }
    // One unit each: a unit's reply goes to every client connected to its output.
    const std::string pid = std::to_string(getpid());
    ReplyingUnit rawUnit("winmm-bench-unit-a-" + pid, cycle);
    ReplyingUnit layerUnit("winmm-bench-unit-b-" + pid, cycle);
    RawHost raw("winmm-bench-raw-" + pid, "winmm-bench-unit-a-" + pid);
    LayerHost layer("winmm-bench-unit-b-" + pid);
    if (!rawUnit.ok() || !layerUnit.ok() || !raw.ok() || !layer.ok()) {
        state.SkipWithError("could not set up the JACK clients");
        return;
    }
    std::vector<double> rawTimes;
    std::vector<double> layerTimes;
    for (auto _ : state) {
        // Interleaved, so both see the same server load.
        for (int i = 0; i < ROUND_TRIPS; ++i) {
            if (!Measure(raw, rawTimes) || !Measure(layer, layerTimes)) {
                state.SkipWithError("a reply did not come within a second");
                return;
            }
        }
    }
    const double rawMedian = Percentile(rawTimes, 0.5);
    const double layerMedian = Percentile(layerTimes, 0.5);
    const double rawP99 = Percentile(rawTimes, 0.99);
    const double layerP99 = Percentile(layerTimes, 0.99);
    state.counters["jack_median_us"] = rawMedian;
    state.counters["jack_p99_us"] = rawP99;
    state.counters["layer_median_us"] = layerMedian;
    state.counters["layer_p99_us"] = layerP99;
    state.counters["ratio_median"] = layerMedian / rawMedian;
    state.counters["ratio_p99"] = layerP99 / rawP99;
}
BENCHMARK_CAPTURE(BM_RoundTrip4700ByteSysExAnd7ByteReply, same_cycle, ReplyCycle::Same)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip4700ByteSysExAnd7ByteReply, next_cycle, ReplyCycle::Next)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
