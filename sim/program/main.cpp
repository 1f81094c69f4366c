// lumora-sim: the simulated unit as a program with real MIDI ports on JACK, or on
// an ALSA rawmidi device through our WinMM layer (--alsa).
#include "cmdline/exit_status.h"
#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/doorbell.h"
#include "res/resource.h"
#include "sim/program/frames.h"
#include "sim/program/jack_unit_ports.h"
#include "sim/program/replay_unit.h"
#include "sim/program/sim_options.h"
#include "sim/program/unit_pump.h"
#include "sim/program/winmm_unit_ports.h"
#include "sim/sim_unit.h"
#include "update/resource_lookup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>

using namespace dravo;
using namespace dravo::sim;
using namespace std::chrono_literals;
using cmdline::EXIT_COMPLETED;
using cmdline::EXIT_FAILED;
using cmdline::EXIT_USAGE;

namespace {

// The host-to-unit ring holds 1 << 20 = 1048576 bytes and the unit-to-host ring 1 << 18 = 262144;
// both are made once in main and handed by reference to the ports and the pump.
constexpr std::size_t FROM_HOST_BYTES = 1 << 20;
constexpr std::size_t TO_HOST_BYTES = 1 << 18;
// Cycles to run after the last answer went into the port, so it reaches the updater.
constexpr std::uint64_t DRAIN_CYCLES = 4;
// IDLE_WAIT caps the loop's sleep when nothing is due; HELD_WAIT (2 ms) is the cap used while the
// pump still holds answers, the drain is counting cycles, or answer bytes still sit in the ring.
constexpr auto IDLE_WAIT = 100ms;
constexpr auto HELD_WAIT = 2ms;

// The stop flag is the only state the signal handler writes; the doorbell pointer lets the handler
// end the loop's wait, so a stop takes effect at once instead of after up to IDLE_WAIT.
volatile std::sig_atomic_t g_stop = 0;
winmm::Doorbell* g_wakeup = nullptr;

// Sets the flag first, then rings, so the woken loop sees g_stop set when it tests its condition.
extern "C" void OnStopSignal(int)
{
    g_stop = 1;
    if (g_wakeup != nullptr)
        g_wakeup->Ring();
}

// The value-initialised sigaction leaves sa_flags at zero, and the emptied mask blocks no extra
// signal while the handler runs.
void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// JACK's threads inherit the mask: they never take the stop signals.
void BlockStopSignals(bool block)
{
    // Only SIGTERM and SIGINT go into the set; every other signal keeps its disposition on every
    // thread.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Programs the boot image into the simulated unit's flash at address 0; false when the resource
// lookup gives no data or zero size, or when Program refuses it.
bool LoadBootImage(CSimUnit& unit)
{
    const FirmwareImage image = FindFirmwareImage(IDR_BIN_142);
    if (image.data == nullptr || image.size == 0)
        return false;
    return unit.Program(0, std::span(image.data, image.size));
}

// Milliseconds on the steady clock since `start`, so wall-clock changes cannot move due times; the
// pump's due times share this origin.
std::uint64_t NowMs(std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// What the unit received, for whoever ran it (the end-to-end tests read it).
void PrintSummary(const CSimUnit& unit, std::uint64_t droppedBytes)
{
    const SimRecord& record = unit.Record();
    std::printf("lumora-sim: received identity-requests=%u mode-queries=%u erases=%u writes=%u reads=%u "
                "finishes=%u other=%u malformed=%u garbage-bytes=%u dropped-bytes=%llu\n",
                record.Count(MessageKind::IdentityRequest), record.Count(MessageKind::ModeQuery),
                record.Count(MessageKind::Erase), record.Count(MessageKind::Write),
                record.Count(MessageKind::ReadRequest), record.Count(MessageKind::Finish),
                record.Count(MessageKind::Other), record.Count(MessageKind::Malformed), unit.GarbageBytes(),
                static_cast<unsigned long long>(droppedBytes));
    std::fflush(stdout);
}

void PrintReplaySummary(const CReplayUnit& unit, const std::vector<std::string>& departures)
{
    std::printf("lumora-sim: replayed received=%zu recorded=%zu departures=%zu unplayed=%zu\n", unit.Received(),
                unit.Recorded(), unit.Departures(), unit.Unplayed());
    for (const std::string& departure : departures)
        std::printf("lumora-sim: replay: %s\n", departure.c_str());
    std::fflush(stdout);
}

// Each departure goes to stderr as it happens, and is kept for the summary.
void PrintNotes(CReplayUnit* replay, std::vector<std::string>& kept)
{
    if (replay == nullptr)
        return;
    // TakeNotes empties the replay's list, so each note is printed once and then kept for the
    // final summary.
    for (std::string& note : replay->TakeNotes()) {
        std::fprintf(stderr, "lumora-sim: replay: %s\n", note.c_str());
        kept.push_back(std::move(note));
    }
}

// The exit status and the dropped-byte count, read while the ports are still open.
struct Served {
    int status = EXIT_COMPLETED;
    std::uint64_t droppedBytes = 0;
};

// Runs the unit on `ports` until a stop signal, the ports' end or the drain
// after the finish; the ports are closed by the caller afterwards.
template <typename Ports>
Served Serve(Ports& ports, const char* goneText, const SimOptions& options, IUnitModel& model, CReplayUnit* replay,
             std::vector<std::string>& departures, ByteRing& fromHost, ByteRing& toHost, winmm::Doorbell& wakeup)
{
    std::printf("lumora-sim: ready on %s and %s\n", ports.InputPortName().c_str(), ports.OutputPortName().c_str());
    std::fflush(stdout);

    CUnitPump pump(model, fromHost, toHost);
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::uint64_t> drainedAtCycle;
    Served served;
    while (g_stop == 0) {
        if (ports.ServerGone()) {
            std::fprintf(stderr, "lumora-sim: %s\n", goneText);
            served.status = EXIT_FAILED;
            break;
        }
        const std::uint64_t now = NowMs(start);
        // Read before the step: MarkServed then claims only batches that were handed over before
        // the pump took bytes; read after it, a batch arriving mid-step would be marked served
        // without the unit ever seeing it.
        const std::uint64_t batches = ports.ReceivedBatches();
        pump.Step(now);
        ports.MarkServed(batches);
        PrintNotes(replay, departures);

        // Finish answered, the out ring empty and no message half in the port: the first such pass
        // records the cycle count, and the loop ends once DRAIN_CYCLES more cycles ran, e.g.
        // recorded at 100, it leaves at 104 or later.
        if (options.exitAfterFinish && pump.FinishAnswered() && toHost.Readable() == 0 && !ports.Sending()) {
            if (!drainedAtCycle)
                drainedAtCycle = ports.Cycles();
            else if (ports.Cycles() >= *drainedAtCycle + DRAIN_CYCLES)
                break;
        }

        // Starts at 100 ms, capped by the time to the next due answer (0 when already due), then
        // by 2 ms in the held states; e.g. next due in 30 ms gives 30, with bytes still in the
        // ring 2.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(IDLE_WAIT);
        if (const auto due = pump.NextDue())
            wait = std::min(wait, std::chrono::milliseconds(*due > now ? *due - now : 0));
        if (!pump.AllQueued() || drainedAtCycle || toHost.Readable() != 0)
            wait = std::min<std::chrono::milliseconds>(wait, HELD_WAIT);
        // The doorbell is also handed to the ports and rung by the signal handler, so either can
        // end the wait early.
        wakeup.Wait(wait);
    }
    served.droppedBytes = ports.DroppedBytes();
    return served;
}

} // namespace

int main(int argc, char** argv)
{
    // Skips argv[0] when it exists; an argc of 0 gives an empty list.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const SimParse parsed = ParseSimOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "lumora-sim: %s\n%s", parsed.error.c_str(), SIM_USAGE.c_str());
        return EXIT_USAGE;
    }
    const SimOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(SIM_USAGE.c_str(), stdout);
        return EXIT_COMPLETED;
    }

    // A record that does not parse is a usage error, reported before any port opens.
    std::unique_ptr<CReplayUnit> replay;
    if (options.replayPath) {
        const record::RecordParse recorded = record::ReadRecordFile(*options.replayPath);
        if (!recorded.record) {
            std::fprintf(stderr, "lumora-sim: the record %s is refused: %s\n", options.replayPath->c_str(),
                         recorded.error.c_str());
            return EXIT_USAGE;
        }
        replay = std::make_unique<CReplayUnit>(BuildReplayBook(*recorded.record));
    }
    CSimUnit unit(options.unit);
    // The simulated unit is built even when replaying: its boot image load, summary and flash dump
    // only apply when it is the model.
    IUnitModel& model = replay ? static_cast<IUnitModel&>(*replay) : unit;
    if (options.stampEqual && !LoadBootImage(unit)) {
        std::fprintf(stderr, "lumora-sim: the boot image is not in this program\n");
        return EXIT_FAILED;
    }
    // The rings and the doorbell are declared before the ports, so they outlive them; g_wakeup is
    // set before the handlers go in, so a signal right after installation can already wake the
    // loop.
    ByteRing fromHost(FROM_HOST_BYTES);
    ByteRing toHost(TO_HOST_BYTES);
    winmm::Doorbell wakeup;
    g_wakeup = &wakeup;
    InstallStopHandlers();

    // JACK's and the WinMM layer's threads inherit the mask: they never take the stop signals.
    BlockStopSignals(true);
    // Signals stay blocked only across Open, so every thread started there inherits the mask; each
    // branch unblocks right after Open, before checking it, so the stop signals land on this
    // thread.
    std::string error;
    Served served;
    std::vector<std::string> departures;
    if (options.alsaDevice) {
        // The gadget's side is an ALSA card; JACK has no say in it.
        winmm::UseBackends({&winmm::AlsaBackend()});
        // The ports live in this branch's scope: they close before the summary is printed and the
        // flash is dumped.
        std::unique_ptr<CWinmmUnitPorts> ports = CWinmmUnitPorts::Open(*options.alsaDevice, fromHost, toHost, wakeup,
                                                                       error);
        BlockStopSignals(false);
        if (!ports) {
            std::fprintf(stderr, "lumora-sim: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        served = Serve(*ports, "the MIDI device went away", options, model, replay.get(), departures, fromHost, toHost,
                       wakeup);
    } else {
        // answerNextCycle picks AnswerCycle::Next, where an answer due at once leaves one JACK
        // cycle after its message.
        std::unique_ptr<CJackUnitPorts> ports =
            CJackUnitPorts::Open(options.name, fromHost, toHost, wakeup,
                                 options.answerNextCycle ? AnswerCycle::Next : AnswerCycle::Same, error);
        BlockStopSignals(false);
        if (!ports) {
            std::fprintf(stderr, "lumora-sim: %s\n", error.c_str());
            return EXIT_FAILED;
        }
        served = Serve(*ports, "the JACK server went away", options, model, replay.get(), departures, fromHost, toHost,
                       wakeup);
    }
    // A failed flash dump turns even a completed run into EXIT_FAILED.
    int status = served.status;
    if (replay)
        PrintReplaySummary(*replay, departures);
    else
        PrintSummary(unit, served.droppedBytes);

    // True with no dump path; otherwise the flash of whichever model ran is written.
    const bool dumped = !options.dumpPath || (replay ? replay->DumpFlashToFile(options.dumpPath->c_str())
                                                     : unit.DumpFlashToFile(options.dumpPath->c_str()));
    if (!dumped) {
        std::fprintf(stderr, "lumora-sim: cannot write the flash to %s\n", options.dumpPath->c_str());
        status = EXIT_FAILED;
    }
    return status;
}
