// Tests of the WinMM contract against the in-memory backend.
#pragma once

#include "platform/api/winapi.h"
#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/header_flags.h"
#include "tests/support/wait_until.h"
#include "tests/support/winmm_fake/fake_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace dravo::winmm::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Real threads are involved: every wait is bounded.
using dravo::test::WAIT_LIMIT;
using dravo::test::WaitUntil;

// Each test gets the in-memory backend as its only backend. TearDown removes it, so later tests do
// not see a backend object that no longer exists.
class FakeDevices : public testing::Test {
protected:
    void SetUp() override { UseBackends({&m_fake}); }
    void TearDown() override { ResetBackends(); }

    FakeBackend m_fake;
};

// A header over a caller-owned buffer, zeroed as WinMM callers do.
struct Header {
    explicit Header(Bytes bytes)
        : data(std::move(bytes))
    {
        header.lpData = reinterpret_cast<LPSTR>(data.data());
        header.dwBufferLength = static_cast<DWORD>(data.size());
    }
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;

    DWORD Flags() { return HeaderFlags(header); }
    bool Done() { return (Flags() & MHDR_DONE) != 0; }
    Bytes Recorded() const { return {data.begin(), data.begin() + header.dwBytesRecorded}; }

    Bytes data;
    MIDIHDR header{};
};

// Builds F0, then a body masked to 7 bits so that no body byte looks like a status byte, then F7.
// The seed varies the body. A length of 0 is undefined because front() needs at least one byte.
inline Bytes SysExOf(std::size_t length, std::uint8_t seed = 0)
{
    Bytes bytes(length);
    bytes.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13 + seed) & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

} // namespace dravo::winmm::test
