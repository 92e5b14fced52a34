// Writing a report as it is made, never held whole: JSON through RapidJSON
// (encoding validated: text that is not UTF-8 ends the run with an error)
// and text through {fmt}, both buffered straight to a FILE.  Values of the
// host are written in one place: integer sets by their runs.
#pragma once

#include "standin.h"

#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qxhost {

using JsonBase = rapidjson::Writer<rapidjson::FileWriteStream, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                   rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// RapidJSON's writer with a blank after every ',' and ':', on one line.
class JsonWriter : public JsonBase {
public:
    explicit JsonWriter(rapidjson::FileWriteStream &stream) : JsonBase(stream) {}

    void Null() { Prefix(), Check(WriteNull()); }
    void Int(long long value) { Prefix(), Check(WriteInt64(value)); }
    void Real(double value);  // non-finite values go as text
    void String(std::string_view text) { Prefix(), Check(WriteString(text.data(), Size(text))); }
    void Key(std::string_view key) { String(key); }
    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();

    // A value of the host: a number, a text, or a set (an integer set as an
    // array of [first, last] runs, a string set as an array of strings).
    void Value(const SUValue &value);

private:
    void Prefix();
    void Close(bool array);
    void Check(bool written);
    static rapidjson::SizeType Size(std::string_view text);
};

// The text form of a value: numbers, the text itself, sets by runs
// ("{0..9,12}").
std::string TextOf(const SUValue &value);

// A report written to stdout, in the form the options ask for.
class Output {
public:
    explicit Output(bool json);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool Json() const { return m_Json != nullptr; }
    JsonWriter &JsonOut() { return *m_Json; }
    // Text output: fmt-formatted, buffered.
    std::FILE *Text() const { return m_File; }
    // Flushes and checks that everything reached the file.
    void Finish();

private:
    std::FILE *m_File;
    char m_Buffer[1 << 16];
    rapidjson::FileWriteStream *m_Stream = nullptr;
    JsonWriter *m_Json = nullptr;
};

// Every registered property below object (array elements, the objects of
// virtual members, link targets), in registration order, as (path relative
// to object, the property).  The path buffer is reused from call to call.
template <class Visit>
void ForEachProperty(const QX_Containable *object, std::string &path, Visit &&visit);

}  // namespace qxhost

#include "report_walk.h"
