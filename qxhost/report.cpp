#include "report.h"

#include "host_session.h"

#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <climits>
#include <cmath>
#include <cstring>

namespace qxhost {

void JsonWriter::Prefix()
{
    if (level_stack_.GetSize() == 0) {
        hasRoot_ = true;
        return;
    }
    Level *level = level_stack_.Top<Level>();
    if (level->valueCount > 0) {
        os_->Put(level->inArray || level->valueCount % 2 == 0 ? ',' : ':');
        os_->Put(' ');
    }
    ++level->valueCount;
}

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

}  // namespace

void JsonWriter::Drain()
{
    if (m_Buffer.GetSize() == 0)
        return;
    std::fwrite(m_Buffer.GetString(), 1, m_Buffer.GetSize(), m_File);
    m_Buffer.Clear();
}

void JsonWriter::Check(bool written)
{
    if (!written)
        Fail("a text of the report is not valid UTF-8, which JSON cannot carry");
}

rapidjson::SizeType JsonWriter::Size(std::string_view text)
{
    if (text.size() > UINT_MAX)
        Fail("a text of the report is too long for JSON");
    return static_cast<rapidjson::SizeType>(text.size());
}

void JsonWriter::String(std::string_view text)
{
    // Most texts are printable ASCII with nothing to escape: copied whole.
    bool plain = IsPlain(text);
    if (!plain && !IsUtf8(text))
        Fail("a text of the report is not valid UTF-8, which JSON cannot carry");
    Prefix();
    const rapidjson::SizeType size = Size(text);
    if (plain && size <= UINT_MAX - 2u) {
        char *out = m_Buffer.Push(size + 2u);
        out[0] = '"';
        std::memcpy(out + 1, text.data(), size);
        out[size + 1] = '"';
    } else {
        Check(WriteString(text.data(), size));
    }
    if (m_Buffer.GetSize() >= (1u << 20))
        Drain();
}

void JsonWriter::Real(double value)
{
    // Shortest round-trip form, the host's own; JSON has no infinity or NaN.
    const std::string text = zidaza::FormatReal(value);
    if (!std::isfinite(value)) {
        String(text);
        return;
    }
    Prefix();
    Check(WriteRawValue(text.data(), text.size()));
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
    std::setvbuf(m_File, nullptr, _IOFBF, 1 << 16);
    if (json) {
        m_Buffer = new rapidjson::StringBuffer;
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
    if (std::fflush(m_File) != 0 || std::ferror(m_File))
        Fail("the report could not be written out");
}

}  // namespace qxhost
