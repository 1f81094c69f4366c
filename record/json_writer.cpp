/*
 * Builds JSON text by appending to one string, with a stack of per-level flags deciding where
 * commas go. Open and Close push and pop a level around each object or array. Key marks that the
 * next value follows a colon and so takes no comma.
 */
#include "record/json_writer.h"

#include "record/json_line.h"

namespace dravo::record {

void CJsonWriter::Separate()
{
    // A value right after its key takes no comma, because the key itself was already separated.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At top level nothing is separated. Example: Key("a"), Integer(1), Key("b") writes "a":1,"b".
    // The first key clears the level's flag, so the comma goes only before the second key.
    if (!m_first.empty()) {
        if (!m_first.back())
            m_text += ',';
        m_first.back() = false;
    }
}

CJsonWriter& CJsonWriter::Open(char bracket)
{
    Separate();
    m_text += bracket;
    m_first.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::Close(char bracket)
{
    if (!m_first.empty())
        m_first.pop_back();
    m_text += bracket;
    return *this;
}

CJsonWriter& CJsonWriter::BeginObject()
{
    return Open('{');
}

CJsonWriter& CJsonWriter::EndObject()
{
    return Close('}');
}

CJsonWriter& CJsonWriter::BeginArray()
{
    return Open('[');
}

CJsonWriter& CJsonWriter::EndArray()
{
    return Close(']');
}

CJsonWriter& CJsonWriter::Key(std::string_view key)
{
    Separate();
    AppendJsonString(m_text, key);
    m_text += ':';
    m_afterKey = true;
    return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view text)
{
    Separate();
    AppendJsonString(m_text, text);
    return *this;
}

CJsonWriter& CJsonWriter::Integer(std::int64_t value)
{
    Separate();
    m_text += std::to_string(value);
    return *this;
}

CJsonWriter& CJsonWriter::Boolean(bool value)
{
    Separate();
    m_text += value ? "true" : "false";
    return *this;
}

CJsonWriter& CJsonWriter::Null()
{
    Separate();
    m_text += "null";
    return *this;
}

CJsonWriter& CJsonWriter::Number(std::string_view formatted)
{
    Separate();
    m_text += formatted;
    return *this;
}

CJsonWriter& CJsonWriter::Hex(std::span<const std::uint8_t> bytes)
{
    Separate();
    m_text += '"';
    AppendHex(m_text, bytes);
    m_text += '"';
    return *this;
}

} // namespace dravo::record
