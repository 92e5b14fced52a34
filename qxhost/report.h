// Writing a report as it is made, never held whole: JSON through RapidJSON
// (encoding validated: text that is not UTF-8 ends the run with an error)
// and text through {fmt}, both buffered straight to a FILE.  Values of the
// host are written in one place: integer sets by their runs.
#pragma once

#include "standin.h"

#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

using JsonBase = rapidjson::Writer<zidaza::TextBuffer>;

// The start of the line of a run whose report could not be written out
// (": " and the system's reason follow).
constexpr const char *kWriteFailed = "the report could not be written out";

// True when text is valid UTF-8 (RapidJSON's validation; plain ASCII at once).
bool IsUtf8(std::string_view text);

// RapidJSON's writer with a blank after every ',' and ':', on one line.  It
// writes into a buffer that goes out to the file whenever it has grown past
// a chunk; every text in it is validated as UTF-8 and escaped where JSON
// needs it before it goes.
class JsonWriter : public JsonBase {
public:
    JsonWriter(zidaza::TextBuffer &buffer, std::FILE *file) : JsonBase(buffer), m_Buffer(buffer), m_File(file) {}
    // Sends what is buffered to the file; Fail when the write fails or the
    // run's time is up.
    void Drain();

    void Null() { Prefix(), Check(WriteNull()); }
    void Int(long long value);
    void Bool(bool value) { Prefix(), Check(WriteBool(value)); }
    void Real(double value);  // non-finite values go as null
    void String(std::string_view text);
    void Key(std::string_view key) { String(key); }
    // A key the program spells out (plain ASCII, nothing to escape): written
    // as it is.
    template <std::size_t N>
    void Key(const char (&key)[N])
    {
        Prefix();
        m_Buffer.Put('"');
        m_Buffer.Append(key, N - 1);
        m_Buffer.Put('"');
    }
    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    // A text the caller appends to Text() between StartText and EndText,
    // straight into the output.  Texts are validated and escaped a chunk at a
    // time, before the chunk goes out.
    void StartText();
    zidaza::TextBuffer &Text() { return m_Buffer; }
    void EndText();

    // A value of the host: a number, a text, or a set (an integer set as an
    // array of [first, last] runs, a string set as an array of strings).
    void Value(const SUValue &value);

private:
    void Prefix();
    void Close(bool array);
    void Check(bool written);
    void DrainFull();
    // Checks the texts buffered, escaping them from the first that needs it
    // (failing on one that is not UTF-8).
    void CheckTexts();
    void EscapeTexts(std::size_t first);

    // What is buffered goes out once it has grown past this: a chunk that
    // stays in the cache while it is written and checked.
    static constexpr std::size_t kChunk = 1 << 17;

    zidaza::TextBuffer &m_Buffer;
    std::FILE *m_File;
    // The texts written through Text() and not yet checked, in the buffer's
    // order: where each begins and ends in the buffer, quotes apart.
    std::vector<std::size_t> m_Texts;
};

inline void JsonWriter::Prefix()
{
    if (level_stack_.GetSize() == 0) {
        hasRoot_ = true;
        return;
    }
    Level *level = level_stack_.Top<Level>();
    if (level->valueCount > 0) {
        char *at = m_Buffer.Reserve(2);
        at[0] = level->inArray || level->valueCount % 2 == 0 ? ',' : ':';
        at[1] = ' ';
        m_Buffer.Commit(at + 2);
    }
    ++level->valueCount;
}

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
    zidaza::TextBuffer *m_Buffer = nullptr;
    JsonWriter *m_Json = nullptr;
};

// Every registered property below object (array elements, the objects of
// virtual members, link targets), in registration order, as (path relative
// to object, the property).  The path buffer is reused from call to call.
template <class Visit>
void ForEachProperty(const QX_Containable *object, std::string &path, Visit &&visit);

}  // namespace qxhost

#include "report_walk.h"
