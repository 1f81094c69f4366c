#include "platform/winmm/emulation/out_device.h"

#include "platform/winmm/emulation/header_flags.h"
#include "platform/winmm/parser/midi_bytes.h"

#include <algorithm>
#include <array>

namespace dravo::winmm {

OutputDevice::OutputDevice(std::unique_ptr<IOutputDriver> driver, Client client)
    : m_driver(std::move(driver))
    , m_client(client)
    , m_sender([this] { SendLoop(); })
{
}

OutputDevice::~OutputDevice()
{
    {
        std::lock_guard lock(m_mutex);
        HandBackAllLocked();
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_sender.joinable())
        m_sender.join();
}

void OutputDevice::Opened()
{
    m_client.Notify(MOM_OPEN, 0, 0);
}

void OutputDevice::NotifyDone(const std::vector<MIDIHDR*>& headers) const
{
    for (MIDIHDR* header : headers)
        m_client.Notify(MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0);
}

MMRESULT OutputDevice::LongMsg(MIDIHDR& header)
{
    if (const MMRESULT rc = CheckHeaderToQueue(header); rc != MMSYSERR_NOERROR)
        return rc;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
        if (m_driver->Lost()) {
            m_lost.store(true);
            return MMSYSERR_NODRIVER;
        }
        if (header.dwBufferLength > m_driver->MaxMessageSize())
            return MMSYSERR_INVALPARAM; // the backend cannot carry it in one piece
        ChangeHeaderFlags(header, MHDR_DONE, MHDR_INQUEUE);
        m_queue.push_back(&header);
    }
    m_changed.notify_all();
    if (m_driver->SendsSynchronously()) {
        // Back once the header is: written, handed back by a reset, or the device lost.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, &header] {
            return m_current != &header && std::find(m_queue.begin(), m_queue.end(), &header) == m_queue.end();
        });
    }
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::ShortMsg(DWORD message)
{
    std::array<std::uint8_t, 3> bytes{};
    std::size_t length = 0;
    const auto low = static_cast<std::uint8_t>(message & 0xFF);
    std::lock_guard write(m_writeMutex);
    if (IsStatusByte(low)) {
        if (low == SYSEX_START || low == SYSEX_END)
            return MMSYSERR_INVALPARAM; // SysEx goes through midiOutLongMsg
        bytes = {low, static_cast<std::uint8_t>(message >> 8), static_cast<std::uint8_t>(message >> 16)};
        length = 1u + DataBytesAfter(low);
    } else {
        // Running status, which midiOutShortMsg documents: the message starts with its
        // first data byte.
        if (m_runningStatus == 0)
            return MMSYSERR_INVALPARAM;
        bytes = {m_runningStatus, low, static_cast<std::uint8_t>(message >> 8)};
        length = 1u + DataBytesAfter(m_runningStatus);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (IsStatusByte(bytes[i]))
            return MMSYSERR_INVALPARAM;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
    }
    if (m_driver->Lost()) {
        m_lost.store(true);
        return MMSYSERR_NODRIVER;
    }
    const MMRESULT rc = m_driver->Write(std::span(bytes.data(), length), m_neverCancel);
    if (rc != MMSYSERR_NOERROR && m_driver->Lost())
        m_lost.store(true);
    if (rc == MMSYSERR_NOERROR && bytes[0] < 0xF0)
        m_runningStatus = bytes[0];
    else if (rc == MMSYSERR_NOERROR && bytes[0] < FIRST_REALTIME)
        m_runningStatus = 0;
    return rc;
}

MMRESULT OutputDevice::Reset()
{
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return MMSYSERR_INVALHANDLE;
    const std::vector<MIDIHDR*> returned = HandBackAllLocked();
    m_changed.notify_all(); // a synchronous call waiting for a queued header
    lock.unlock();
    NotifyDone(returned);
    lock.lock();
    // The caller may free a buffer as soon as this returns: wait until the driver is
    // out of the message it was writing.
    m_changed.wait(lock, [this] { return m_current == nullptr; });
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::Close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return MMSYSERR_INVALHANDLE;
        if (!m_queue.empty() || m_current != nullptr)
            return MIDIERR_STILLPLAYING;
        m_closed = true;
        m_stopping = true;
    }
    m_changed.notify_all();
    m_sender.join();
    {
        std::lock_guard write(m_writeMutex); // a short message in progress ends first
        m_driver.reset();
    }
    m_client.Notify(MOM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}

std::vector<MIDIHDR*> OutputDevice::HandBackAllLocked()
{
    std::vector<MIDIHDR*> returned(m_queue.begin(), m_queue.end());
    for (MIDIHDR* header : returned)
        HandBack(*header);
    m_queue.clear();
    if (m_current != nullptr && !m_currentReturned) {
        // Marked done only once the driver has let go of it (in SendLoop).
        m_currentReturned = true;
        m_cancel.store(true);
        m_driver->WakeWriter();
    }
    return returned;
}

void OutputDevice::SendLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        MIDIHDR* header = m_queue.front();
        m_queue.pop_front();
        m_current = header;
        m_currentReturned = false;
        m_cancel.store(false);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(header->lpData),
                                                  header->dwBufferLength);
        lock.unlock();
        MMRESULT rc = MMSYSERR_NOERROR;
        {
            std::lock_guard write(m_writeMutex);
            rc = m_driver->Write(bytes, m_cancel);
        }
        lock.lock();
        // Noted before the header is done, so whoever sees it done and then asks the
        // device (midiOutUnprepareHeader) learns that the message did not get out.
        if (rc != MMSYSERR_NOERROR && m_driver->Lost())
            m_lost.store(true);
        // Done also when the write failed: WinMM has no failed state for a header, and a
        // sender polling MHDR_DONE must never wait for a device that is gone.
        HandBack(*header);
        m_current = nullptr;
        std::vector<MIDIHDR*> returned{header};
        if (m_lost.load()) {
            const std::vector<MIDIHDR*> queued = HandBackAllLocked();
            returned.insert(returned.end(), queued.begin(), queued.end());
        }
        m_changed.notify_all();
        lock.unlock();
        NotifyDone(returned);
        lock.lock();
    }
}

} // namespace dravo::winmm
