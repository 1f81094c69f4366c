/*
 * Expands %d, %X and %% from a string-table pattern into a caller's buffer through a sink that
 * drops whatever would overrun it; FormatText walks the pattern, feeds each argument in turn to a
 * decimal or hexadecimal writer, and lets the sink terminate and measure the result.
 */
#include "update/text_format.h"

#include <array>

namespace dravo {
namespace {

// Appends what fits, keeping one place for the terminator.
class CTextSink {
public:
    explicit CTextSink(std::span<char> out)
        : m_out(out)
    {
    }

    void Put(char c)
    {
        // Keeps one byte for the terminator: with 4 bytes of room at most 3 characters are stored
        // and later ones are dropped.
        if (m_length + 1 < m_out.size())
            m_out[m_length++] = c;
    }
    void Put(std::string_view text)
    {
        for (char c : text)
            Put(c);
    }
    std::size_t Finish()
    {
        // An empty span gets no terminator and yields length 0.
        if (!m_out.empty())
            m_out[m_length] = '\0';
        return m_length;
    }

private:
    std::span<char> m_out;
    std::size_t m_length = 0;
};

void PutDecimal(CTextSink& sink, std::int64_t value)
{
    std::array<char, 24> digits{};
    std::size_t n = 0;
    // Work on the magnitude as unsigned so the most negative value needs no special case.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Digits come out lowest first and are written back reversed: for -42 the array holds 2 then
    // 4, and the sink gets '-', '4', '2'. A zero still yields the one digit "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        sink.Put('-');
    while (n != 0)
        sink.Put(digits[--n]);
}

void PutHex(CTextSink& sink, std::uint32_t value)
{
    constexpr std::string_view HEX = "0123456789ABCDEF";
    std::array<char, 8> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = HEX[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    while (n != 0)
        sink.Put(digits[--n]);
}

} // namespace

std::size_t FormatText(std::span<char> out, std::string_view pattern, std::span<const std::int64_t> args)
{
    CTextSink sink(out);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            sink.Put(c);
            continue;
        }
        const char conversion = pattern[i + 1];
        if (conversion == '%') {
            sink.Put('%');
            ++i;
        } else if ((conversion == 'd' || conversion == 'X') && next < args.size()) {
            if (conversion == 'd')
                PutDecimal(sink, args[next]);
            else
                PutHex(sink, static_cast<std::uint32_t>(args[next]));
            ++next;
            ++i;
        } else {
            // A conversion with no argument left, or an unknown one, keeps its %, and the
            // character after it is copied on the next pass.
            sink.Put(c);
        }
    }
    return sink.Finish();
}

} // namespace dravo
