// The two procedure classes of qxhost's procedure mode over the function
// "INTERP": the library's own, reached by name on the library loaded, and
// qxhost's, whose Jacobian is formed by forward differences
// (DifferencedInterpolate, interpolate_variant.h).
#pragma once

#include "host_session.h"
#include "interpolate_variant.h"
#include "procedures/interpolate.h"

#include <type_traits>

namespace qxhost {

// The library's QXProc_INTERPOLATE, reached through what the library loaded
// (--lib, which need not be the one qxhost was built beside) exports, not by
// linking a library: the object is placed into host-heap storage of the
// class's size and built by the exported constructor, as a host built against
// the class would, and its non-virtual members are called by their exported
// names (interpolate_entries.def).  The members keep the template's names, so
// the stand-in's sequence drives this class as it drives a procedure class.
class LibraryInterpolate {
public:
    explicit LibraryInterpolate(const Session &session);
    // The library's destructor, then the class's operator delete: the host heap.
    ~LibraryInterpolate() { delete m_Object; }
    LibraryInterpolate(const LibraryInterpolate &) = delete;
    LibraryInterpolate &operator=(const LibraryInterpolate &) = delete;

    operator QX_ProcedureType &() { return *m_Object; }

    void Argument(int v) { m_Entries.argumentInt(m_Self, v); }
    void Argument(double v) { m_Entries.argumentReal(m_Self, v); }
    void Argument(const char *v) { m_Entries.argumentText(m_Self, v); }
    void Argument() { m_Entries.argument(m_Self); }
    void SetDimensionSize(int n) { m_Entries.setDimensionSize(m_Self, n); }
    void Element(QX_VarParam &v) { m_Entries.element(m_Self, v); }
    void LastArgument() { m_Entries.lastArgument(m_Self); }
    void InitializeCStrings() { m_Object->InitializeCStrings(); }
    int NZAndEqnContribution(QX_ModelTypeEx *owner, int group, int &count)
    {
        return m_Entries.contribution(m_Self, owner, group, count);
    }
    void CreateEquationsAndSetGroup(int group, int flags, int *&rows, int *&cols, int &counter, QX_ModelTypeEx *owner,
                                    const char *text, int mode)
    {
        m_Entries.createEquations(m_Self, group, flags, rows, cols, counter, owner, text, mode);
    }

private:
    struct Entries {
#define QX_LIBRARY_ENTRY(field, signature, symbol) std::add_pointer_t<signature> field = nullptr;
#include "interpolate_entries.def"
#undef QX_LIBRARY_ENTRY
    };

    // The object seen as the template (the members' object) and as the host's
    // procedure (its virtual members).  qxhost has the class's declaration but
    // not its type information, which is the library's: the object is used
    // through these two only, and never as a QXProc_INTERPOLATE.
    Entries m_Entries;
    QX_InterpolateBase *m_Self = nullptr;
    QX_ProcedureType *m_Object = nullptr;
};

}  // namespace qxhost
