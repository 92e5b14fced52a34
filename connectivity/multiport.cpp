/*
 * Keeps the ports of a multiport's connections in the CONNECTION array, whose dimension is the set
 * of connection names. CreateConnectionPort extends that set and FindConnectionPort looks a name
 * up, while PortCount and GetPort number the multiport first and the array's ports after it.
 */
#include "connectivity/multiport.h"

template <class P>
QX_MULTIPORT<P>::QX_MULTIPORT()
{
    CONNECTION.AddProperty(this, "CONNECTION", "Active Multiport connections", QX_DirNone, false);
    CONNECTION.SetDim(m_ConnectionNames);
}

template <class P>
QX_MULTIPORT<P>::~QX_MULTIPORT() = default;

template <class P>
QX_MULTIPORT<P> &QX_MULTIPORT<P>::operator=(const QX_MULTIPORT &other)
{
    QX_MULTIPORT_BaseType::operator=(other);
    CONNECTION = other.CONNECTION;
    return *this;
}

template <class P>
void QX_MULTIPORT<P>::DumpStructure()
{
    QX_PortType::DumpStructure();
}

template <class P>
int QX_MULTIPORT<P>::PortCount(bool) const
{
    // With two connections of one port each this gives 3, matching GetPort indices 0 to 2.
    return CONNECTION.PortCount(false) + 1;
}

template <class P>
QX_Type *QX_MULTIPORT<P>::GetPort(int &index, bool)
{
    // Index 0 becomes -1 and selects the multiport; index 3 becomes 2 and goes on to the array.
    index = qx::OneLess(index);
    if (index < 0)
        return this;
    return CONNECTION.GetPort(index, false);
}

template <class P>
QX_PortType *QX_MULTIPORT<P>::CreateConnectionPort(const char *name, unsigned int flags)
{
    if (name == nullptr)
        return nullptr;
    // The constructor registered the array with QX_DirNone, so the multiport's own direction is
    // passed on here, before the port is fetched.
    CONNECTION.SetDirection(Direction());
    if (IsToBeExported())
        CONNECTION.HostPortType(QX_PortType::HostPortType());
    else
        CONNECTION.UnsetIsToBeExported();

    // The name joins a copy of the set, which is assigned back whole with the caller's flags
    // before Get looks it up.
    QX_StrSetValue names(m_ConnectionNames);
    names += name;
    {
        QX_Value value(names, flags);
        m_ConnectionNames.Assign(&value);
    }
    return CONNECTION.Get(name);
}

template <class P>
QX_PortType *QX_MULTIPORT<P>::FindConnectionPort(const char *name)
{
    if (name == nullptr)
        return nullptr;
    return CONNECTION.Get(name);
}

#define QX_INSTANTIATE_MULTIPORT(PORT)              \
    template class QX_ARRAY_S<PORT, PORT>;          \
    QX_INSTANTIATE_WRAPPERS(QX_ARRAY_S<PORT, PORT>) \
    template class QX_MULTIPORT<PORT>;
// The template bodies are in this file, so other units can link only to the multiports
// instantiated here.
QX_MULTIPORT_PORTS(QX_INSTANTIATE_MULTIPORT)
#undef QX_INSTANTIATE_MULTIPORT

#define QX_MULTIPORT_CLASS(NAME, PORT)        \
    NAME::NAME() = default;                   \
    NAME::~NAME() = default;                  \
    NAME &NAME::operator=(const NAME &other)  \
    {                                         \
        QX_MULTIPORT<PORT>::operator=(other); \
        return *this;                         \
    }                                         \
    NAME &NAME::operator*() { return *this; } \
    QX_INSTANTIATE_WRAPPERS(NAME)
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS
