/*
 * Keeps the fake devices in one FakeState that the backend and each driver it opens share through
 * shared pointers. Tests add, change and remove devices by name; the layer lists them and opens
 * them by key, getting a FakeMidiOut or FakeMidiIn over the same state and device. Each change
 * happens under the state mutex and wakes whoever waits on its condition variable, as held writes
 * and WaitForWritesStarted do. Removing a device marks it removed, tells its open inputs and drops
 * it from the list, so drivers already open see it lost.
 */
#include "tests/support/winmm_fake/fake_backend.h"

#include "tests/support/winmm_fake/fake_midi_in.h"
#include "tests/support/winmm_fake/fake_midi_out.h"

#include <algorithm>

namespace dravo::winmm {

namespace {

// The first listed device of that name not marked removed; Add does not refuse a repeated name, so
// the earliest one added wins. The caller holds the mutex.
std::shared_ptr<FakeDevice> FindLocked(const FakeState& state, const std::string& name)
{
    for (const std::shared_ptr<FakeDevice>& device : state.devices) {
        if (device->name == name && !device->removed.load())
            return device;
    }
    return nullptr;
}

// Keys come from a counter and are not reused, so at most one device matches. The caller holds the
// mutex.
std::shared_ptr<FakeDevice> FindByKeyLocked(const FakeState& state, const std::string& key)
{
    for (const std::shared_ptr<FakeDevice>& device : state.devices) {
        if (device->key == key && !device->removed.load())
            return device;
    }
    return nullptr;
}

// The flag is set before the sinks hear and the waiters wake, so a write blocked in
// FakeMidiOut::Write sees removed when its predicate is checked again.
void RemoveLocked(FakeState& state, const std::shared_ptr<FakeDevice>& device)
{
    device->removed.store(true);
    for (IInputSink* sink : device->openInputs)
        sink->DeviceLost();
    std::erase(state.devices, device);
    state.changed.notify_all();
}

} // namespace

FakeBackend::FakeBackend()
    : m_state(std::make_shared<FakeState>())
{
}

FakeBackend::~FakeBackend()
{
    // Tells open inputs their devices are lost and frees held writers; drivers still open keep the
    // state alive past this.
    RemoveAll();
}

void FakeBackend::Add(const std::string& name, bool output, bool input)
{
    auto device = std::make_shared<FakeDevice>();
    device->name = name;
    device->output = output;
    device->input = input;
    std::lock_guard lock(m_state->mutex);
    // Assigned under the lock, so keys stay distinct across threads: the first device is fake:1,
    // the next fake:2. A name removed and added again gets a new key, so an entry listed before
    // the removal opens nothing.
    device->key = "fake:" + std::to_string(m_state->nextKey++);
    m_state->devices.push_back(std::move(device));
}

void FakeBackend::AddOutput(const std::string& name)
{
    Add(name, true, false);
}

void FakeBackend::AddInput(const std::string& name)
{
    Add(name, false, true);
}

void FakeBackend::AddLoopback(const std::string& name)
{
    Add(name, true, true);
}

void FakeBackend::Remove(const std::string& name)
{
    std::lock_guard lock(m_state->mutex);
    // Loops because several devices may share a name; each pass erases one, so the loop ends when
    // none of that name is left.
    while (std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name))
        RemoveLocked(*m_state, device);
}

void FakeBackend::RemoveAll()
{
    std::lock_guard lock(m_state->mutex);
    while (!m_state->devices.empty())
        RemoveLocked(*m_state, m_state->devices.front());
}

std::vector<std::vector<std::uint8_t>> FakeBackend::Written(const std::string& name) const
{
    std::lock_guard lock(m_state->mutex);
    const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name);
    // A copy taken under the lock; empty when no device of that name is listed, including once it
    // was removed.
    return device ? device->written : std::vector<std::vector<std::uint8_t>>{};
}

void FakeBackend::HoldWrites(const std::string& name, bool hold)
{
    std::lock_guard lock(m_state->mutex);
    if (const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name))
        device->holdWrites = hold;
    // Notifies even when no device matched, so a write held in FakeMidiOut::Write checks
    // holdWrites again after a release.
    m_state->changed.notify_all();
}

void FakeBackend::SendSynchronously(const std::string& name, bool synchronous)
{
    std::lock_guard lock(m_state->mutex);
    if (const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name))
        device->synchronous = synchronous;
}

bool FakeBackend::WaitForWritesStarted(const std::string& name, std::size_t count,
                                       std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    // Checked again on each notify, and Write notifies after counting a start. A removed device is
    // not found, so the wait then runs to its time-out and returns false.
    return m_state->changed.wait_for(lock, timeout, [&] {
        const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name);
        return device && device->writesStarted >= count;
    });
}

void FakeBackend::SetMaxMessageSize(const std::string& name, std::size_t bytes)
{
    std::lock_guard lock(m_state->mutex);
    if (const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name))
        device->maxMessage = bytes;
}

void FakeBackend::SetOpenResult(const std::string& name, MMRESULT result)
{
    std::lock_guard lock(m_state->mutex);
    if (const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name))
        device->openResult = result;
}

bool FakeBackend::Inject(const std::string& name, std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(m_state->mutex);
    const std::shared_ptr<FakeDevice> device = FindLocked(*m_state, name);
    if (!device || device->openInputs.empty())
        return false;
    for (IInputSink* sink : device->openInputs)
        sink->PushBytes(bytes);
    return true;
}

std::size_t FakeBackend::Listings(Direction direction) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->listings[direction == Direction::Input ? 0 : 1];
}

std::vector<DeviceEntry> FakeBackend::List(Direction direction)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->listings[direction == Direction::Input ? 0 : 1];
    std::vector<DeviceEntry> entries;
    for (const std::shared_ptr<FakeDevice>& device : m_state->devices) {
        // A loopback is both, so it appears in either listing under the same key.
        if (direction == Direction::Output ? device->output : device->input)
            entries.push_back({device->name, device->key});
    }
    return entries;
}

MMRESULT FakeBackend::OpenOutput(const DeviceEntry& entry, std::unique_ptr<IOutputDriver>& driver)
{
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard lock(m_state->mutex);
        device = FindByKeyLocked(*m_state, entry.key);
    }
    // An unknown or removed key, or a device without this direction, gives MMSYSERR_NODRIVER
    // before openResult is looked at.
    if (!device || !device->output)
        return MMSYSERR_NODRIVER;
    if (device->openResult != MMSYSERR_NOERROR)
        return device->openResult;
    driver = std::make_unique<FakeMidiOut>(m_state, std::move(device));
    return MMSYSERR_NOERROR;
}

MMRESULT FakeBackend::OpenInput(const DeviceEntry& entry, IInputSink& sink, std::unique_ptr<IInputDriver>& driver)
{
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard lock(m_state->mutex);
        // Looked up in its own scope because the FakeMidiIn constructor locks the same mutex,
        // which a std::mutex does not allow twice from one thread.
        device = FindByKeyLocked(*m_state, entry.key);
    }
    if (!device || !device->input)
        return MMSYSERR_NODRIVER;
    if (device->openResult != MMSYSERR_NOERROR)
        return device->openResult;
    driver = std::make_unique<FakeMidiIn>(m_state, std::move(device), sink);
    return MMSYSERR_NOERROR;
}

} // namespace dravo::winmm
