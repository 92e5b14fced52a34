// Multiports: a port holding any number of connections, each a port of type P
// made on demand under a name the host chooses.  The names are kept in the
// host base's connection-name set, the ports in the CONNECTION array bound to
// it.
#pragma once

#include "connectivity/connection_port.h"
#include "connectivity/control_port.h"
#include "connectivity/generic_port.h"
#include "foundation/arrays.h"

template <class P>
class QX_API QX_MULTIPORT : public QX_MULTIPORT_BaseType {
public:
    // Registers CONNECTION and binds it to the connection-name set.
    QX_MULTIPORT();
    ~QX_MULTIPORT() override;
    QX_MULTIPORT &operator=(const QX_MULTIPORT &);
    QX_MULTIPORT &operator*() { return *this; }

    void DumpStructure() override;
    // The connections plus the multiport itself.
    int PortCount(bool) const override;
    // Index 0 is the multiport itself, index k the array's port k - 1; the
    // index is consumed through the reference.  A negative index also names
    // the multiport; the least int stays as it is, having none below it.
    QX_Type *GetPort(int &index, bool) override;
    // Adds name to the connection names and returns its port, giving the
    // array the multiport's current direction and export state.  Null for no
    // name.
    QX_PortType *CreateConnectionPort(const char *name, unsigned int flags) override;
    // The port for name, leaving the connection names as they are.  Null for
    // no name.
    QX_PortType *FindConnectionPort(const char *name) override;

    QX_ARRAY_S<P, P> CONNECTION;
};

// The connection arrays and multiports of the three port types.
#define QX_MULTIPORT_PORTS(X) X(QX_CONTROLPORT) X(QX_GENERICPORT) X(QX_CONNECTIONPORT)

#define QX_EXTERN_MULTIPORT(PORT)                 \
    extern template class QX_ARRAY_S<PORT, PORT>; \
    QX_EXTERN_WRAPPERS(QX_ARRAY_S<PORT, PORT>)    \
    extern template class QX_MULTIPORT<PORT>;
QX_MULTIPORT_PORTS(QX_EXTERN_MULTIPORT)
#undef QX_EXTERN_MULTIPORT

#define QX_MULTIPORT_CLASS(NAME, PORT)              \
    class QX_API NAME : public QX_MULTIPORT<PORT> { \
    public:                                         \
        NAME();                                     \
        ~NAME() override;                           \
        NAME &operator=(const NAME &);              \
        NAME &operator*();                          \
    };
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS

#define QX_MULTIPORT_CLASS(NAME, PORT) QX_EXTERN_WRAPPERS(NAME)
#include "connectivity/multiports.def"
#undef QX_MULTIPORT_CLASS
