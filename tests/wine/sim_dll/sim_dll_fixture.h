// What the MIDI tests share: a clean unit per test, an input port whose
// callback records what arrives, and sending through a prepared header.
#pragma once

#include "sim_dll_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

namespace simdll_test {

struct InEvent {
    UINT message;
    DWORD_PTR param1;
    DWORD_PTR param2;
    std::vector<std::uint8_t> bytes; // what a handed-back buffer held
};

// An input port opened with CALLBACK_FUNCTION. Its callback records every
// event and, when asked, queues a handed-back buffer again from inside the
// callback, as the updater does.
class CInRecorder {
public:
    CInRecorder();
    ~CInRecorder();
    CInRecorder(const CInRecorder&) = delete;
    CInRecorder& operator=(const CInRecorder&) = delete;

    MMRESULT Open(UINT device = 0);
    HMIDIIN Handle() const { return m_handle; }
    void RequeueFromCallback(bool on) { m_requeue.store(on); }
    // Prepares and queues a buffer of `size` bytes owned by the recorder.
    MIDIHDR& AddBuffer(DWORD size);
    // Waits (bounded) until at least `count` events of that kind arrived.
    bool WaitFor(UINT message, std::size_t count);
    std::vector<InEvent> Events(UINT message) const;
    // Reset, unprepare every buffer and close; what a well-behaved owner does.
    void CloseAll();

private:
    static void CALLBACK Callback(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
    void OnEvent(HMIDIIN handle, UINT message, DWORD_PTR param1, DWORD_PTR param2);

    HMIDIIN m_handle = nullptr;
    HANDLE m_arrived;
    mutable std::mutex m_mutex;
    std::vector<InEvent> m_events;
    std::atomic<bool> m_requeue{false};
    std::vector<std::unique_ptr<MIDIHDR>> m_headers;
    std::vector<std::unique_ptr<std::vector<char>>> m_buffers;
};

class SimDllTest : public ::testing::Test {
protected:
    // No option, dump or record from an earlier test, and a fresh unit.
    void SetUp() override;
    void TearDown() override;

    // Sends one message through a prepared header; the result of midiOutLongMsg.
    MMRESULT SendLong(HMIDIOUT out, std::span<const std::uint8_t> message);
    HMIDIOUT OpenOut();

    const WinMM& mm = Api();
};

// Waits (bounded) until the layer has handed the header back with MHDR_DONE.
bool WaitForDone(const MIDIHDR& header);

// The answers an in-process unit of that configuration gives to `messages`,
// sent one after another with no time passing.
std::vector<std::vector<std::uint8_t>> UnitAnswers(const std::vector<std::vector<std::uint8_t>>& messages,
                                                   std::uint8_t model = 0x64);

std::vector<std::uint8_t> IdentityRequest();

} // namespace simdll_test
