// Writing a report as it is made, never held whole: JSON through RapidJSON's
// writer (encoding validated: text that is not UTF-8 ends the run with an
// error) and text through {fmt}, both buffered straight to a FILE.  Values of
// the host are written in one place: integer sets by their runs.
#pragma once

#include "standin.h"

#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

// The start of the line of a run whose report could not be written out
// (": " and the system's reason follow).
constexpr const char *kWriteFailed = "the report could not be written out";

// True when text is valid UTF-8 (RapidJSON's validation).
bool IsUtf8(std::string_view text);

// The character stream a JSON report is written into: a blank after every
// ',' and ':' between values (none inside texts), so that the document, on
// one line, reads easily; what it holds goes out to the file a chunk at a
// time.  RapidJSON's writer puts the separators and brackets with Put and
// everything inside a value with PutUnsafe (below), so only Put adds blanks.
class JsonStream {
public:
    using Ch = char;

    explicit JsonStream(std::FILE *file) : m_File(file) {}
    void Put(char c)
    {
        m_Buffer.Put(c);
        if (c == ',' || c == ':')
            m_Buffer.Put(' ');
    }
    // Room for size characters inside a value, which PutInValue writes.
    void Reserve(std::size_t size) { m_Buffer.Reserve(size); }
    void PutInValue(char c) { m_Buffer.PutReserved(c); }
    // A text that needs no escape, as a JSON string.
    void PutQuoted(std::string_view text)
    {
        m_Buffer.Put('"');
        m_Buffer.Append(text);
        m_Buffer.Put('"');
    }
    void Flush() {}
    // Sends what is held to the file once it has grown past a chunk, or
    // always; Fail when the write fails or the run's time is up.
    void DrainFull();
    void Drain();

private:
    static constexpr std::size_t kChunk = 1 << 17;

    std::FILE *m_File;
    zidaza::TextBuffer m_Buffer;
};

// RapidJSON's hooks for a stream's writes inside a value (found by argument
// lookup): the writer reserves the room for a value's characters before it
// puts them.
inline void PutReserve(JsonStream &stream, std::size_t size) { stream.Reserve(size); }
inline void PutUnsafe(JsonStream &stream, char c) { stream.PutInValue(c); }

// A JSON report, written as it is made through RapidJSON's writer, which
// escapes every text where JSON needs it; a text that is not UTF-8 ends the
// run with an error.
class JsonWriter {
public:
    explicit JsonWriter(std::FILE *file) : m_Stream(file), m_Writer(m_Stream) {}
    void Drain() { m_Stream.Drain(); }

    void Null() { m_Writer.Null(); }
    void Int(long long value) { m_Writer.Int64(value); }
    void Bool(bool value) { m_Writer.Bool(value); }
    void Real(double value);  // non-finite values go as null
    void String(std::string_view text);
    void Key(std::string_view key) { String(key); }
    void StartObject() { m_Writer.StartObject(); }
    void EndObject() { Close(m_Writer.EndObject()); }
    void StartArray() { m_Writer.StartArray(); }
    void EndArray() { Close(m_Writer.EndArray()); }
    // A text the caller composes in Text() between StartText and EndText.
    void StartText() { m_Text.Clear(); }
    zidaza::TextBuffer &Text() { return m_Text; }
    void EndText() { String(m_Text.View()); }

    // A value of the host: a number, a text, or a set (an integer set as an
    // array of [first, last] runs, a string set as an array of strings).
    void Value(const SUValue &value);

private:
    void Close(bool closed);

    JsonStream m_Stream;
    rapidjson::Writer<JsonStream> m_Writer;
    zidaza::TextBuffer m_Text;
};

// A report written to stdout, in the form the options ask for.  Every write
// is checked: one that fails ends the run (Fail).
class Output {
public:
    // Fail when stdout is closed.
    explicit Output(bool json);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool Json() const { return m_Json != nullptr; }
    JsonWriter &JsonOut() { return *m_Json; }
    // Text output: fmt-formatted, buffered; a write that fails throws
    // std::system_error.
    std::FILE *Text() const { return m_File; }
    // Flushes and checks that everything reached the file.
    void Finish();

private:
    std::FILE *m_File;
    JsonWriter *m_Json = nullptr;
};

// Every registered property below object (array elements, the objects of
// virtual members, link targets), in registration order, as (path relative
// to object, the property).  The path buffer is reused from call to call.
template <class Visit>
void ForEachProperty(const QX_Containable *object, std::string &path, Visit &&visit);

}  // namespace qxhost

#include "report_walk.h"
