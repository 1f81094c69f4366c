// A stand-in for the main window: records what is sent and holds the
// received-message queue. No test framework here, so the fuzz targets use it too.
#pragma once

#include "update/update_view.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace dravo::test {

using Bytes = std::vector<std::uint8_t>;

class FakeWindow final : public IUpdateWindow {
public:
    // Each queued message is a heap block of exactly its own length, so that
    // ASan reports any read past a message's end.
    void Push(std::span<const std::uint8_t> message)
    {
        auto copy = std::make_unique<std::uint8_t[]>(message.size());
        std::copy(message.begin(), message.end(), copy.get());
        m_queue.push_back({std::move(copy), message.size(), ++m_arrivals});
    }
    void Push(std::initializer_list<std::uint8_t> message) { Push(std::span(message.begin(), message.size())); }

    std::size_t Queued() const { return m_queue.size(); }

    int SendSysEx(const std::uint8_t* message, std::uint32_t length) override
    {
        sent.emplace_back(message, message + length);
        return sendResult;
    }

    // The reply handler must never touch a control; these only count.
    void ShowStep(const char*) override { ++controlCalls; }
    void ShowStatus(const char*) override { ++controlCalls; }
    void SetProgressRange(std::int32_t, std::int32_t) override { ++controlCalls; }
    void SetProgress(std::int32_t) override { ++controlCalls; }
    void ShowError(int) override { ++controlCalls; }
    void ReturnToIdle() override { ++controlCalls; }
    void EnableExecute(bool) override { ++controlCalls; }

    UpdateState& State() override { return state; }

    std::span<const std::uint8_t> Front() override
    {
        if (m_queue.empty())
            return {};
        return {m_queue.front().bytes.get(), m_queue.front().length};
    }
    void PopFront() override
    {
        if (!m_queue.empty())
            m_queue.pop_front();
    }
    std::uint64_t FrontArrival() override { return m_queue.empty() ? 0 : m_queue.front().arrival; }
    std::uint64_t ArrivalCount() override { return m_arrivals; }

    UpdateState state;
    std::vector<Bytes> sent;
    int sendResult = 0;
    int controlCalls = 0;

private:
    struct Message {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length;
        std::uint64_t arrival;
    };
    std::deque<Message> m_queue;
    std::uint64_t m_arrivals = 0;
};

} // namespace dravo::test
