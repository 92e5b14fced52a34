#include "report.h"

#include "host_session.h"

#include <fmt/core.h>

#include <charconv>
#include <climits>
#include <cmath>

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
        os_->Flush();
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

std::string TextOf(const SUValue &value) { return zidaza::FormatValue(value); }

Output::Output(bool json) : m_File(stdout)
{
    if (json) {
        m_Stream = new rapidjson::FileWriteStream(m_File, m_Buffer, sizeof m_Buffer);
        m_Json = new JsonWriter(*m_Stream);
    } else {
        std::setvbuf(m_File, nullptr, _IOFBF, 1 << 16);
    }
}

Output::~Output()
{
    delete m_Json;
    delete m_Stream;
}

void Output::Finish()
{
    if (m_Stream)
        m_Stream->Flush();
    if (std::fflush(m_File) != 0 || std::ferror(m_File))
        Fail("the report could not be written out");
}

}  // namespace qxhost
