/*
 * Finds the library's exported entry points by symbol name, then builds the library's procedure
 * object through the exported constructor. Resolving comes first, so a missing symbol ends the run
 * before any storage is taken.
 */
#include "procedure_classes.h"

namespace qxhost {

namespace {

template <class F>
void Resolve(const Session &session, F *&entry, const char *symbol)
{
    entry = reinterpret_cast<F *>(session.Find(symbol));
    if (entry == nullptr)
        Fail(std::string("the library does not export ") + symbol + " (of QXProc_INTERPOLATE)");
}

}  // namespace

#define QX_TEMPLATE_MEMBER "_ZN20QX_ProcedureTemplateI18QXProc_INTERPOLATELi4ELi1ELi2E18QX_ProcedureType_CLi4EE"

LibraryInterpolate::LibraryInterpolate(const Session &session)
{
#define QX_LIBRARY_ENTRY(field, signature, symbol) Resolve(session, m_Entries.field, symbol);
#include "interpolate_entries.def"
#undef QX_LIBRARY_ENTRY
    // new QXProc_INTERPOLATE(false, 0): the class's operator new (the host
    // heap, null when it refuses), then the constructor.
    void *storage = QX_PtrVectorObject::operator new(sizeof(QXProc_INTERPOLATE));
    if (storage == nullptr)
        Fail("the host's heap refused the procedure object (--max-memory)");
    try {
        m_Entries.construct(storage, false, 0);
    } catch (...) {
        // The constructor is called through a plain pointer, so the language does not return the
        // storage when it throws, as a new expression would.
        QX_PtrVectorObject::operator delete(storage);
        throw;
    }
    QXProc_INTERPOLATE *object = static_cast<QXProc_INTERPOLATE *>(storage);
    m_Self = object;
    m_Object = object;
}

#undef QX_TEMPLATE_MEMBER

}  // namespace qxhost
