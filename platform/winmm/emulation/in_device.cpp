#include "platform/winmm/emulation/in_device.h"

#include "platform/winmm/emulation/clock.h"
#include "platform/winmm/emulation/header_flags.h"

#include <array>

namespace dravo::winmm {

namespace {

// Ring records: a 16-bit little-endian length, then the bytes. Length 0 marks input
// lost because the ring was full, so the parser cuts exactly there.
constexpr std::size_t RECORD_HEADER = 2;
constexpr std::size_t MAX_RECORD = 0xFFFF;

// How long the delivery thread sleeps when nothing rings; only a safety net.
constexpr std::chrono::milliseconds IDLE_WAIT{200};

} // namespace

class InputDevice::ParserSink final : public IMidiParserSink {
public:
    explicit ParserSink(InputDevice& device)
        : m_device(device)
    {
    }

    void ShortMessage(std::uint32_t packed) override
    {
        m_device.m_events.push_back({MIM_DATA, packed, m_device.Timestamp()});
    }

    std::span<std::uint8_t> LongSpace() override
    {
        if (m_device.m_buffers.empty())
            return {};
        MIDIHDR& header = *m_device.m_buffers.front();
        return {reinterpret_cast<std::uint8_t*>(header.lpData) + header.dwBytesRecorded,
                header.dwBufferLength - header.dwBytesRecorded};
    }

    void LongFilled(std::size_t count) override
    {
        m_device.m_buffers.front()->dwBytesRecorded += static_cast<DWORD>(count);
    }

    void LongDone(LongEnd end) override
    {
        MIDIHDR* header = m_device.m_buffers.front();
        m_device.m_buffers.pop_front();
        HandBack(*header);
        const UINT message = end == LongEnd::Cut ? MIM_LONGERROR : MIM_LONGDATA;
        m_device.m_events.push_back({message, reinterpret_cast<DWORD_PTR>(header), m_device.Timestamp()});
    }

private:
    InputDevice& m_device;
};

InputDevice::InputDevice(Client client, std::size_t ringBytes)
    : m_client(client)
    , m_ring(ringBytes)
{
    m_events.reserve(256);
    m_chunk.resize(MAX_RECORD);
}

std::shared_ptr<InputDevice> InputDevice::Create(Client client, std::size_t ringBytes)
{
    std::shared_ptr<InputDevice> device(new InputDevice(client, ringBytes));
    // The thread keeps the device alive, so a callback may close its own device.
    device->m_thread = std::thread([self = device] { self->DeliveryLoop(); });
    return device;
}

InputDevice::~InputDevice() = default;

void InputDevice::Attach(std::unique_ptr<IInputDriver> driver)
{
    m_driver = std::move(driver);
    RunOnDelivery([this] {
        m_events.push_back({MIM_OPEN, 0, 0});
        FireEvents();
    });
}

void InputDevice::Abandon()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_driver.reset();
    StopThread();
}

MMRESULT InputDevice::AddBuffer(MIDIHDR& header)
{
    if (const MMRESULT rc = CheckHeaderToQueue(header); rc != MMSYSERR_NOERROR)
        return rc;
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    if (m_lost.load())
        return MMSYSERR_NODRIVER;
    header.dwBytesRecorded = 0;
    ChangeHeaderFlags(header, MHDR_DONE, MHDR_INQUEUE);
    m_buffers.push_back(&header);
    return MMSYSERR_NOERROR;
}

MMRESULT InputDevice::Start()
{
    MMRESULT rc = MMSYSERR_NOERROR;
    const bool ran = RunOnDelivery([this, &rc] {
        if (m_lost.load()) {
            rc = MMSYSERR_NODRIVER;
            return;
        }
        if (m_started)
            return;
        DrainRing(false); // what came while stopped is not input
        m_parser.Reset();
        m_startTime = MonotonicMilliseconds();
        m_started = true;
    });
    return ran ? rc : MMSYSERR_INVALHANDLE;
}

MMRESULT InputDevice::Stop()
{
    const bool ran = RunOnDelivery([this] {
        m_started = false;
        m_parser.Reset();
        {
            std::lock_guard lock(m_mutex);
            if (!m_buffers.empty() && m_buffers.front()->dwBytesRecorded > 0) {
                MIDIHDR* header = m_buffers.front();
                m_buffers.pop_front();
                HandBack(*header);
                m_events.push_back({MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), Timestamp()});
            }
        }
        FireEvents();
    });
    return ran ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT InputDevice::Reset()
{
    const bool ran = RunOnDelivery([this] {
        m_started = false;
        m_parser.Reset();
        {
            std::lock_guard lock(m_mutex);
            for (MIDIHDR* header : m_buffers) {
                HandBack(*header);
                m_events.push_back({MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), Timestamp()});
            }
            m_buffers.clear();
        }
        FireEvents();
    });
    return ran ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT InputDevice::Close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
        if (!m_buffers.empty())
            return MIDIERR_STILLPLAYING;
        m_closed = true;
    }
    m_driver.reset(); // no byte is pushed after this
    RunOnDelivery([this] {
        m_started = false;
        m_events.push_back({MIM_CLOSE, 0, 0});
        FireEvents();
    });
    StopThread();
    return MMSYSERR_NOERROR;
}

void InputDevice::PushBytes(std::span<const std::uint8_t> bytes) noexcept
{
    bool pushed = false;
    while (!bytes.empty()) {
        if (m_lostPending) {
            const std::array<std::uint8_t, RECORD_HEADER> marker{0, 0};
            if (!m_ring.Write(marker))
                break;
            m_lostPending = false;
        }
        const std::size_t count = std::min(bytes.size(), MAX_RECORD);
        const std::array<std::uint8_t, RECORD_HEADER> header{static_cast<std::uint8_t>(count & 0xFF),
                                                             static_cast<std::uint8_t>(count >> 8)};
        if (!m_ring.Write(header, bytes.first(count))) {
            m_lostPending = true; // the reader is too slow; these bytes are dropped
            break;
        }
        pushed = true;
        bytes = bytes.subspan(count);
    }
    if (pushed)
        m_doorbell.Ring();
}

void InputDevice::DeviceLost() noexcept
{
    m_lost.store(true);
    m_doorbell.Ring();
}

bool InputDevice::OnDeliveryThread() const
{
    return m_deliveryId.load() == std::this_thread::get_id();
}

bool InputDevice::RunOnDelivery(const std::function<void()>& work)
{
    if (OnDeliveryThread()) {
        work();
        return true;
    }
    ControlItem item{&work, false};
    std::unique_lock lock(m_controlMutex);
    if (m_exit)
        return false; // closed meanwhile
    m_control.push_back(&item);
    m_doorbell.Ring();
    m_controlDone.wait(lock, [&item] { return item.done; });
    return true;
}

void InputDevice::RunControlItems()
{
    std::unique_lock lock(m_controlMutex);
    while (!m_control.empty()) {
        ControlItem* item = m_control.front();
        m_control.pop_front();
        lock.unlock();
        (*item->work)();
        lock.lock();
        item->done = true;
        m_controlDone.notify_all();
    }
}

void InputDevice::DeliveryLoop()
{
    m_deliveryId.store(std::this_thread::get_id());
    while (!m_exit.load()) {
        m_doorbell.Wait(IDLE_WAIT);
        RunControlItems();
        DrainRing(m_started);
        if (m_lost.load() && !m_lostHandled)
            HandleLost();
    }
    RunControlItems();
}

void InputDevice::DrainRing(bool parse)
{
    std::array<std::uint8_t, RECORD_HEADER> header{};
    while (m_ring.Readable() >= RECORD_HEADER) {
        m_ring.Read(header);
        const std::size_t length = header[0] | static_cast<std::size_t>(header[1]) << 8;
        // A record is written whole, so its bytes are all there.
        m_ring.Read(std::span(m_chunk).first(length));
        if (!parse)
            continue;
        if (length == 0) {
            std::unique_lock lock(m_mutex);
            ParserSink sink(*this);
            m_parser.Interrupt(sink);
            lock.unlock();
            FireEvents();
        } else {
            Parse(std::span(m_chunk).first(length));
        }
        // A reset or stop waiting for this thread goes before the rest of a backlog; a
        // start has dropped what was in the ring, so what follows is input.
        RunControlItems();
        parse = m_started;
    }
}

void InputDevice::Parse(std::span<const std::uint8_t> bytes)
{
    ParserSink sink(*this);
    while (!bytes.empty()) {
        std::unique_lock lock(m_mutex);
        const std::size_t used = m_parser.Feed(bytes, sink);
        lock.unlock();
        // Callbacks run between pieces, so a buffer given back can be queued again
        // before the next message is placed.
        FireEvents();
        bytes = bytes.subspan(used);
    }
}

void InputDevice::FireEvents()
{
    // Callbacks may call back into the layer (midiInAddBuffer, even midiInReset).
    std::vector<Event> events;
    events.swap(m_events);
    if (m_client.proc != nullptr) {
        for (const Event& event : events) {
            if (m_exit.load() && event.message != MIM_CLOSE)
                break; // closed by an earlier callback of this batch
            m_client.proc(m_client.handle, event.message, m_client.instance, event.param1, event.param2);
        }
    }
    events.clear();
    if (m_events.empty())
        m_events.swap(events);
}

void InputDevice::HandleLost()
{
    m_lostHandled = true;
    {
        std::unique_lock lock(m_mutex);
        if (m_started) {
            // A message cut by the loss goes back as incomplete.
            ParserSink sink(*this);
            m_parser.Interrupt(sink);
        }
        // The rest go back empty, as a reset gives them: no input will fill them, and
        // the owner learns of the loss from a buffer it did not ask back (and from
        // midiInAddBuffer refusing it).
        for (MIDIHDR* header : m_buffers) {
            HandBack(*header);
            m_events.push_back({MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), Timestamp()});
        }
        m_buffers.clear();
    }
    FireEvents();
    m_started = false;
    m_parser.Reset();
}

DWORD InputDevice::Timestamp() const
{
    return MonotonicMilliseconds() - m_startTime;
}

void InputDevice::StopThread()
{
    {
        std::lock_guard lock(m_controlMutex);
        m_exit.store(true);
    }
    m_doorbell.Ring();
    if (OnDeliveryThread())
        m_thread.detach(); // closed from its own callback: the thread ends when that returns
    else if (m_thread.joinable())
        m_thread.join();
}

} // namespace dravo::winmm
