// The ceiling of an equation pass: every host call the pass makes, in the
// same order and with the same arguments, into trivial host bodies.
//
// The pass is run once, untimed, with its host calls recorded (host_calls.h),
// the accessors among them: the element store's size and slot, operator* of
// the parameters and sets, which the library calls by name as it calls every
// host member.
// The ceiling replays the recording: per recorded call one call of the
// trivial host (trivial_host.h) with that call's arguments, the object it is
// made on included.  The trivial bodies do the least a host must do:
// AddTerm writes the Jacobian entry and keeps the token, AddNonZero keeps
// the element, AddEquation counts, SetContains finds a position in a range,
// Next steps an iterator, an accessor returns its stored value (a slot its
// address, operator* its object).  Elements
// are packed, 32 bytes each in the order the pass first names them, as an
// arena lays them out; every other host object is a small slot.
//
// What the replay adds to the calls is reading its recording (a few bytes
// per call, in sequence) and choosing each next call.  The calls that come
// in fixed sequences (an element's look-up and its term, a section's step)
// are one entry of the recording, and each entry chooses the next itself
// (threaded dispatch), so that little is left of that; DecodeOnly() does the
// reading and choosing alone, so that a benchmark can report their share
// beside the ceiling.  The recording holds the library's calls only, never
// the host's own work: a pass's time over its ceiling's is the price of the
// library's code and of the host's real bodies over the price of the calls
// the passes must make.
#pragma once

#include "host_calls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qxbench {

// One pass's host calls: one byte per call for its kind, then its arguments
// (table numbers of its objects, texts and reals, or the ints themselves).
struct Recording {
    std::vector<std::uint8_t> bytes;
    std::size_t calls = 0;
    std::vector<int> columns;        // per element: its column (m_VarIndex)
    std::vector<int> integers;       // per host object: the int it answers (v, fv, SetSize)
    std::vector<std::string> texts;  // every text a call passes or returns
    std::vector<double> reals;       // every real constant
    int slots = 0;                   // set values and iterators alive at once, at most
    int baseResult = 0;              // what the base pass returned
    std::size_t equations = 0, tokens = 0, nonzeros = 0;
};

// Records the host calls of one pass into a Recording.
class CeilingRecorder : public HostCallListener {
public:
    void OnCall(const HostCall &call) override;
    Recording Done();

private:
    void Put8(unsigned v) { m_R.bytes.push_back(static_cast<std::uint8_t>(v)); }
    void Put16(unsigned v);
    void Put32(std::uint32_t v);
    unsigned Object(const void *p, long long integer);
    unsigned Known(const void *p);  // the table number, its answer left as it is
    std::uint32_t Element(const void *p);
    unsigned Text(const char *text);
    unsigned Real(double v);
    unsigned Made(const void *p);  // a set value or iterator constructed now
    unsigned Slot(const void *p);
    void Gone(const void *p);

    Recording m_R;
    std::unordered_map<const void *, unsigned> m_Objects, m_Slots;
    std::unordered_map<const void *, std::uint32_t> m_Elements;
    std::unordered_map<std::string, unsigned> m_Texts;
    std::unordered_map<std::uint64_t, unsigned> m_Reals;
    std::vector<bool> m_SlotUsed;
};

// Replays a recording into the trivial host.
class Replay {
public:
    explicit Replay(const Recording &recording);
    ~Replay();
    Replay(const Replay &) = delete;
    Replay &operator=(const Replay &) = delete;

    void Run();         // every call, into the trivial bodies
    void DecodeOnly();  // reads the recording and makes no call

    // The replay declared as many equations, tokens and non-zeros as the pass.
    bool Valid() const;

private:
    struct Host;
    const Recording &m_R;
    std::unique_ptr<Host> m_Host;
};

}  // namespace qxbench
