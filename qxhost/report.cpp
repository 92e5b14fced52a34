#include "report.h"

#include "host_session.h"

#include <rapidjson/stringbuffer.h>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace qxhost {

bool IsUtf8(std::string_view text)
{
    // Most texts are ASCII, which is UTF-8 as it stands: no byte has its high
    // bit set.
    unsigned char bits = 0;
    for (const char c : text)
        bits |= static_cast<unsigned char>(c);
    if (bits < 0x80)
        return true;
    rapidjson::StringStream in(text.data());
    rapidjson::StringBuffer out;
    while (static_cast<std::size_t>(in.Tell()) < text.size())
        if (!rapidjson::UTF8<>::Validate(in, out))
            return false;
    return true;
}

namespace {

// The bytes that stand for themselves in a JSON string: printable ASCII but
// the quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = ' '; c <= '~'; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

bool IsPlainAscii(std::string_view text)
{
    bool plain = true;
    for (const char c : text)
        plain &= kPlain[static_cast<unsigned char>(c)];
    return plain;
}

[[noreturn]] void FailWrite(int error) { Fail(std::string(kWriteFailed) + ": " + std::strerror(error)); }

void Check(bool written)
{
    if (!written)
        Fail("a text of the report is not valid UTF-8, which JSON cannot carry");
}

}  // namespace

void JsonStream::Drain()
{
    CheckTime();
    if (m_Buffer.Size() == 0)
        return;
    if (std::fwrite(m_Buffer.Data(), 1, m_Buffer.Size(), m_File) != m_Buffer.Size())
        FailWrite(errno);
    m_Buffer.Clear();
}

void JsonStream::DrainFull()
{
    if (m_Buffer.Size() >= kChunk)
        Drain();
}

// A text of printable ASCII without a quote or a backslash is its own JSON
// string between quotes: the writer puts the separator before it and counts
// it as a string value (an empty raw value), and the text goes to the stream
// between its quotes as it stands.  Any other text goes through the writer's
// escaping.
void JsonWriter::String(std::string_view text)
{
    if (text.size() > UINT_MAX)
        Fail("a text of the report is too long for JSON");
    if (IsPlainAscii(text)) {
        Check(m_Writer.RawValue("", 0, rapidjson::kStringType));
        m_Stream.PutQuoted(text);
    } else {
        Check(IsUtf8(text) && m_Writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size())));
    }
    m_Stream.DrainFull();
}

// Shortest round-trip form, the host's own.  JSON has no infinity or NaN:
// such a value is null, so that numeric arrays hold only numbers and nulls.
void JsonWriter::Real(double value)
{
    if (!std::isfinite(value)) {
        Null();
        return;
    }
    const std::string text = zidaza::FormatReal(value);
    m_Writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
}

// The document goes out as soon as it is complete; the rest a chunk at a time.
void JsonWriter::Close(bool closed)
{
    Check(closed);
    if (m_Writer.IsComplete())
        m_Stream.Drain();
    else
        m_Stream.DrainFull();
}

void JsonWriter::Value(const SUValue &v)
{
    if (v.IsStringSet()) {
        StartArray();
        for (int k = 0, n = v.SetSize(); k < n; ++k)
            String(v.StrAt(k));
        EndArray();
        return;
    }
    if (v.IsSet()) {
        StartArray();
        for (int k = 0, n = v.RunCount(); k < n; ++k) {
            int lo, hi;
            v.RunAt(k, lo, hi);
            StartArray();
            Int(lo);
            Int(hi);
            EndArray();
        }
        EndArray();
        return;
    }
    switch (v.Kind()) {
    case SUValue::KindInt:
        Int(v.IntValue());
        return;
    case SUValue::KindReal:
        Real(v.RealValue());
        return;
    case SUValue::KindText:
        String(v.TextValue());
        return;
    default:
        Null();
        return;
    }
}

Output::Output(bool json) : m_File(stdout)
{
    if (fcntl(fileno(m_File), F_GETFL) == -1)
        FailWrite(errno);
    std::setvbuf(m_File, nullptr, _IOFBF, 1 << 16);
    if (json)
        m_Json = new JsonWriter(m_File);
}

Output::~Output() { delete m_Json; }

void Output::Finish()
{
    if (m_Json)
        m_Json->Drain();
    errno = 0;
    if (std::fflush(m_File) != 0 || std::ferror(m_File))
        FailWrite(errno != 0 ? errno : EIO);  // a write before may have failed unseen
}

}  // namespace qxhost
