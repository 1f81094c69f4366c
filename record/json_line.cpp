/*
 * Reads and writes the one-line JSON objects of a record. A private cursor, CReader, walks a line
 * once. ParseJsonObject drives it through the braces, colons and commas, and calls String for each
 * key and Value for each value, filling a JsonObject. Parsing stops at the first problem and
 * reports a 1-based column. On the writing side, strings are escaped and bytes turned into hex,
 * and ParseHex undoes AppendHex.
 */
#include "record/json_line.h"

#include "text/utf8.h"

#include <charconv>
#include <optional>

namespace dravo::record {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Gives -1 for anything that is not a hex digit in either case; callers test for it before
// shifting.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over one line; every read checks the end first.
class CReader {
public:
    explicit CReader(std::string_view text)
        : m_text(text)
    {
    }

    // Skips only space, tab and carriage return; a newline is left in place, so whatever reads
    // next fails on it.
    void SkipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool AtEnd() const { return m_at >= m_text.size(); }
    bool Take(char c)
    {
        if (AtEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    std::size_t Column() const { return m_at + 1; }

    // Reads four hex digits into a value up to 0xFFFF; nullopt when fewer than four characters
    // remain or one of them is not a hex digit.
    std::optional<std::uint32_t> Hex4()
    {
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(m_text[m_at++]);
            if (digit < 0)
                return std::nullopt;
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    bool String(std::string& out, std::string& error)
    {
        out.clear();
        if (!Take('"')) {
            error = "a string was expected at column " + std::to_string(Column());
            return false;
        }
        for (;;) {
            if (AtEnd()) {
                error = "a string is not closed";
                return false;
            }
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            // JSON requires raw bytes below 0x20 to be escaped. Bytes of 0x80 and up are kept as
            // they are, so UTF-8 text passes through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                // m_at already points past c, so here it is c's own 1-based column.
                error = "a control character inside a string at column " + std::to_string(m_at);
                return false;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (AtEnd()) {
                error = "a string is not closed";
                return false;
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::optional<std::uint32_t> code = Hex4();
                if (code && text::IsHighSurrogate(*code)) {
                    // A surrogate pair: the low half must follow at once.
                    std::optional<std::uint32_t> low;
                    if (Take('\\') && Take('u'))
                        low = Hex4();
                    if (!low || !text::IsLowSurrogate(*low))
                        code.reset();
                    else
                        code = text::CombineSurrogates(*code, *low);
                } else if (code && text::IsLowSurrogate(*code)) {
                    code.reset();
                }
                if (!code) {
                    error = "a bad \\u escape before column " + std::to_string(Column());
                    return false;
                }
                text::AppendUtf8(out, *code);
                break;
            }
            default:
                error = "an unknown escape \\" + std::string(1, e) + " at column " + std::to_string(m_at);
                return false;
            }
        }
    }

    bool Value(JsonValue& out, std::string& error)
    {
        // Peek gives '\\0' at the end of the line, which matches no case below and so falls
        // through to the final error.
        const char c = Peek();
        if (c == '"') {
            out.type = JsonValue::Type::String;
            return String(out.text, error);
        }
        // Keywords match by prefix only; ParseJsonObject then expects white space, a comma or a
        // brace after them.
        for (const auto& [word, type, flag] : {std::tuple{std::string_view("true"), JsonValue::Type::Boolean, true},
                                               std::tuple{std::string_view("false"), JsonValue::Type::Boolean, false},
                                               std::tuple{std::string_view("null"), JsonValue::Type::Null, false}}) {
            if (m_text.substr(m_at, word.size()) == word) {
                m_at += word.size();
                out.type = type;
                out.boolean = flag;
                return true;
            }
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const char* begin = m_text.data() + m_at;
            const char* end = m_text.data() + m_text.size();
            std::int64_t value = 0;
            // from_chars reads an optional minus and digits into 64 bits and fails when the value
            // is out of range. It stops at '.', 'e' or 'E', which are refused rather than
            // truncated: "-7" gives -7, while "12.5" and "1e3" fail.
            const auto [stop, failure] = std::from_chars(begin, end, value);
            const bool fraction = stop != end && (*stop == '.' || *stop == 'e' || *stop == 'E');
            if (failure != std::errc() || fraction) {
                error = "a whole number that fits 64 bits was expected at column " + std::to_string(Column());
                return false;
            }
            // Advances by exactly what was parsed, so the caller next sees the character after the
            // number.
            m_at += static_cast<std::size_t>(stop - begin);
            out.type = JsonValue::Type::Integer;
            out.integer = value;
            return true;
        }
        error = "a string, a whole number, true, false or null was expected at column " + std::to_string(Column());
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out.push_back(HEX_DIGITS[byte >> 4]);
            out.push_back(HEX_DIGITS[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void AppendHex(std::string& out, std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t b : bytes) {
        out.push_back(HEX_DIGITS[b >> 4]);
        out.push_back(HEX_DIGITS[b & 0x0F]);
    }
}

bool ParseHex(std::string_view text, std::vector<std::uint8_t>& out)
{
    out.clear();
    // Each byte takes two digits, so text of odd length cannot be whole hex.
    if (text.size() % 2 != 0)
        return false;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // Cleared so a failed parse never leaves a partial result.
            out.clear();
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

bool ParseJsonObject(std::string_view line, JsonObject& out, std::string& error)
{
    out.clear();
    CReader reader(line);
    reader.SkipSpace();
    if (!reader.Take('{')) {
        error = "the line is not a JSON object";
        return false;
    }
    reader.SkipSpace();
    // An immediate '}' is the empty object {} and skips the member loop.
    if (!reader.Take('}')) {
        for (;;) {
            reader.SkipSpace();
            std::string key;
            // A key must be a string. This also rejects a trailing comma, as in {"a":1,}, where
            // '}' stands where a quote is expected.
            if (!reader.String(key, error))
                return false;
            reader.SkipSpace();
            if (!reader.Take(':')) {
                error = "':' was expected after \"" + key + "\" at column " + std::to_string(reader.Column());
                return false;
            }
            reader.SkipSpace();
            JsonValue value;
            if (!reader.Value(value, error))
                return false;
            // emplace keeps the first value of a repeated key and returns false, which becomes an
            // error instead of an overwrite.
            if (!out.emplace(key, std::move(value)).second) {
                error = "\"" + key + "\" is given twice";
                return false;
            }
            reader.SkipSpace();
            if (reader.Take('}'))
                break;
            if (!reader.Take(',')) {
                error = "',' or '}' was expected at column " + std::to_string(reader.Column());
                return false;
            }
        }
    }
    reader.SkipSpace();
    // Only white space may follow the closing brace, so two objects on one line fail.
    if (!reader.AtEnd()) {
        error = "something follows the object at column " + std::to_string(reader.Column());
        return false;
    }
    return true;
}

} // namespace dravo::record
