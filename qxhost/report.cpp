#include "report.h"

#include "host_session.h"

#include <fmt/core.h>
#include <rapidjson/stringbuffer.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qxhost {

bool IsUtf8(std::string_view text)
{
    bool ascii = true;
    for (unsigned char c : text)
        ascii &= c < 0x80;
    if (ascii)
        return true;
    rapidjson::StringStream in(text.data());
    rapidjson::StringBuffer out;
    while (static_cast<std::size_t>(in.Tell()) < text.size())
        if (!rapidjson::UTF8<>::Validate(in, out))
            return false;
    return true;
}

namespace {

// Whether a word holds a zero byte.
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
bool HasZeroByte(std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }

// Printable ASCII without a quote or a backslash, eight bytes at a time.
bool IsPlainWord(std::uint64_t w)
{
    return (w & kHighs) == 0 && ((w - kOnes * 0x20) & kHighs) == 0 && !HasZeroByte(w ^ (kOnes * '"')) &&
           !HasZeroByte(w ^ (kOnes * '\\'));
}

#if defined(__SSE2__)
// The bytes of sixteen at at that need an escape, as a mask: read as signed,
// control characters and the bytes past ASCII are all below the blank.
unsigned Unplain16(const char *at)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')), escaped)));
}
#endif

bool IsPlain(std::string_view text)
{
    std::size_t k = 0;
    for (; k + 8 <= text.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + k, sizeof w);
        if (!IsPlainWord(w))
            return false;
    }
    for (; k < text.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// IsPlain of text[begin, end), reading the bytes before begin too when that
// spares a short text's byte loop.
bool IsPlainAt(const char *text, std::size_t begin, std::size_t end)
{
#if defined(__SSE2__)
    const std::size_t size = end - begin;
    if (end >= 16) {
        if (size < 16)
            return Unplain16(text + end - 16) >> (16 - size) == 0;
        for (std::size_t k = begin; k + 16 < end; k += 16)
            if (Unplain16(text + k) != 0)
                return false;
        return Unplain16(text + end - 16) == 0;
    }
#endif
    return IsPlain({text + begin, end - begin});
}

[[noreturn]] void FailWrite(int error) { Fail(std::string(kWriteFailed) + ": " + std::strerror(error)); }

}  // namespace

void JsonWriter::Drain()
{
    CheckTime();
    CheckTexts();
    if (m_Buffer.Size() == 0)
        return;
    if (std::fwrite(m_Buffer.Data(), 1, m_Buffer.Size(), m_File) != m_Buffer.Size())
        FailWrite(errno);
    m_Buffer.Clear();
}

void JsonWriter::DrainFull()
{
    if (m_Buffer.Size() >= kChunk)
        Drain();
}

// The texts are checked a chunk at a time in one loop, cheaper than a check
// of each right behind its writes.
void JsonWriter::CheckTexts()
{
    for (std::size_t k = 0; k < m_Texts.size(); k += 2)
        if (!IsPlainAt(m_Buffer.Data(), m_Texts[k], m_Texts[k + 1])) {
            EscapeTexts(k);
            break;
        }
    m_Texts.clear();
}

void JsonWriter::EscapeTexts(std::size_t first)
{
    const std::string_view written = m_Buffer.View();
    zidaza::TextBuffer escaped;
    std::size_t at = m_Texts[first] - 1;  // the opening quote
    escaped.Append(written.substr(0, at));
    for (std::size_t k = first; k < m_Texts.size(); k += 2) {
        const std::size_t begin = m_Texts[k], end = m_Texts[k + 1];
        escaped.Append(written.substr(at, begin - 1 - at));
        const std::string_view text = written.substr(begin, end - begin);
        Check(IsUtf8(text));
        if (text.size() > UINT_MAX)
            Fail("a text of the report is too long for JSON");
        rapidjson::Writer<zidaza::TextBuffer> string(escaped);
        string.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));  // checked above
        at = end + 1;  // past the closing quote
    }
    escaped.Append(written.substr(at));
    m_Buffer.Clear();
    m_Buffer.Append(escaped.View());
}

void JsonWriter::Check(bool written)
{
    if (!written)
        Fail("a text of the report is not valid UTF-8, which JSON cannot carry");
}

void JsonWriter::String(std::string_view text)
{
    StartText();
    m_Buffer.Append(text);
    EndText();
}

void JsonWriter::StartText()
{
    Prefix();
    m_Buffer.Put('"');
    m_Texts.push_back(m_Buffer.Size());
}

void JsonWriter::EndText()
{
    m_Texts.push_back(m_Buffer.Size());
    m_Buffer.Put('"');
    DrainFull();
}

void JsonWriter::Int(long long value)
{
    Prefix();
    zidaza::AppendInt(m_Buffer, value);
}

void JsonWriter::Real(double value)
{
    // Shortest round-trip form, the host's own.  JSON has no infinity or NaN:
    // such a value is null, so that numeric arrays hold only numbers and nulls.
    if (!std::isfinite(value)) {
        Null();
        return;
    }
    Prefix();
    zidaza::AppendReal(m_Buffer, value);
}

void JsonWriter::StartObject()
{
    Prefix();
    new (level_stack_.Push<Level>()) Level(false);
    Check(WriteStartObject());
}

void JsonWriter::StartArray()
{
    Prefix();
    new (level_stack_.Push<Level>()) Level(true);
    Check(WriteStartArray());
}

void JsonWriter::Close(bool array)
{
    level_stack_.Pop<Level>(1);
    Check(array ? WriteEndArray() : WriteEndObject());
    if (level_stack_.Empty())
        Drain();
}

void JsonWriter::EndObject() { Close(false); }
void JsonWriter::EndArray() { Close(true); }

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
    case SUValue::KindInt: Int(v.IntValue()); return;
    case SUValue::KindReal: Real(v.RealValue()); return;
    case SUValue::KindText: String(v.TextValue()); return;
    default: Null(); return;
    }
}

Output::Output(bool json) : m_File(stdout)
{
    if (fcntl(fileno(m_File), F_GETFL) == -1)
        FailWrite(errno);
    std::setvbuf(m_File, nullptr, _IOFBF, 1 << 16);
    if (json) {
        m_Buffer = new zidaza::TextBuffer;
        m_Json = new JsonWriter(*m_Buffer, m_File);
    }
}

Output::~Output()
{
    delete m_Json;
    delete m_Buffer;
}

void Output::Finish()
{
    if (m_Json)
        m_Json->Drain();
    errno = 0;
    if (std::fflush(m_File) != 0 || std::ferror(m_File))
        FailWrite(errno != 0 ? errno : EIO);  // a write before may have failed unseen
}

}  // namespace qxhost
