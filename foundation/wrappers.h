// The property wrappers.  QX_External<T> is a link to a T owned elsewhere (the
// host sets it); QX_Virtual<T> is a member whose T object the host supplies.
// Both report T's type name to the host, and QX_Virtual<T> makes a default T
// when the host asks for one.  Neither keeps anything of its own: every
// access asks the host again, so a link changed by the host is seen at once.
//
// Following a link that is not set is a caller's error: IsSet()/get() test
// it; operator* stops the process with a message naming the member instead of
// handing out a reference through null.
//
// The instances are explicit, one per T, made where T is defined with
// QX_INSTANTIATE_WRAPPERS(T) (and announced in T's header with
// QX_EXTERN_WRAPPERS(T) where other files use them).
#pragma once

#include "foundation/fatal.h"

#include <type_traits>

template <class T>
class QX_API QX_External : public QX_ExternalBase {
public:
    QX_External() : QX_ExternalBase(nullptr) {}
    QX_External(const QX_External<T> &other) : QX_ExternalBase(other) {}
    ~QX_External() override;
    QX_External<T> &operator=(const QX_External<T> &other)
    {
        QX_ExternalBase::operator=(other);
        return *this;
    }

    // The linked object, or null while the host has set no link.
    T *get() { return static_cast<T *>(ExternalLink()); }
    bool IsSet() { return get() != nullptr; }

    T &operator*()
    {
        T *object = get();
        if (object == nullptr)
            qx::Fail("external link %s (%s) followed before it was set", qx::NameOf(*this), ExternalTypeName());
        return *object;
    }

    const char *ExternalTypeName() override { return T::QX_ContainerId(); }
};

template <class T>
class QX_API QX_Virtual : public QX_VirtualBase {
public:
    QX_Virtual() : QX_VirtualBase(nullptr) { QX_STRINGPARAMETER::InitializeSystemAttributes(); }
    QX_Virtual(const QX_Virtual<T> &) = delete;
    ~QX_Virtual() override;
    QX_Virtual<T> &operator=(const QX_Virtual<T> &other)
    {
        QX_VirtualBase::operator=(other);
        return *this;
    }

    // The object the host supplied, or null while it has supplied none.
    T *get() { return static_cast<T *>(VirtualLink()); }
    bool IsSet() { return get() != nullptr; }

    T &operator*()
    {
        T *object = get();
        if (object == nullptr)
            qx::Fail("virtual member %s (%s) used before the host supplied its object", qx::NameOf(*this),
                     VirtualBaseType());
        return *object;
    }

    // A new default T for the host: built with true where T takes a bool (it
    // then initialises or registers itself), else with no argument (arrays,
    // multiport declarations).  No reference is added, nothing is stored
    // here; null when the heap has no room, with nothing built.
    QX_Type *NewDefaultVirtual() override
    {
        if constexpr (std::is_constructible_v<T, bool>)
            return new T(true);
        else
            return new T();
    }

    const char *VirtualBaseType() override { return T::QX_ContainerId(); }
};

// The destructors stand outside the class bodies: not inline, so that the
// host's own instances below define theirs as ordinary functions under every
// compiler (clang takes a specialization of an in-class destructor for an
// inline one and emits it only where it is used).
template <class T>
QX_External<T>::~QX_External()
{
}
template <class T>
QX_Virtual<T>::~QX_Virtual()
{
}

// The host provides these two instances (its sections' MINNODECOUNT link and
// real-parameter members); the library uses them and makes neither.  Every
// member of both is declared here as the host's own (an explicit
// specialization, defined in zidaza/host_wrappers.cpp), so that the library
// calls the host's members by name and compiles none of their bodies, not
// even inline; the explicit instantiations that follow then give the host
// their virtual tables.
template <>
QX_External<QX_INTEGERPARAMETER>::QX_External();
template <>
QX_External<QX_INTEGERPARAMETER>::QX_External(const QX_External<QX_INTEGERPARAMETER> &);
template <>
QX_External<QX_INTEGERPARAMETER>::~QX_External();
template <>
QX_External<QX_INTEGERPARAMETER> &QX_External<QX_INTEGERPARAMETER>::operator=(const QX_External<QX_INTEGERPARAMETER> &);
template <>
QX_INTEGERPARAMETER *QX_External<QX_INTEGERPARAMETER>::get();
template <>
bool QX_External<QX_INTEGERPARAMETER>::IsSet();
template <>
QX_INTEGERPARAMETER &QX_External<QX_INTEGERPARAMETER>::operator*();
template <>
const char *QX_External<QX_INTEGERPARAMETER>::ExternalTypeName();

template <>
QX_Virtual<QX_REALPARAMETER>::QX_Virtual();
template <>
QX_Virtual<QX_REALPARAMETER>::~QX_Virtual();
template <>
QX_Virtual<QX_REALPARAMETER> &QX_Virtual<QX_REALPARAMETER>::operator=(const QX_Virtual<QX_REALPARAMETER> &);
template <>
QX_REALPARAMETER *QX_Virtual<QX_REALPARAMETER>::get();
template <>
bool QX_Virtual<QX_REALPARAMETER>::IsSet();
template <>
QX_REALPARAMETER &QX_Virtual<QX_REALPARAMETER>::operator*();
template <>
QX_Type *QX_Virtual<QX_REALPARAMETER>::NewDefaultVirtual();
template <>
const char *QX_Virtual<QX_REALPARAMETER>::VirtualBaseType();

extern template class QX_External<QX_INTEGERPARAMETER>;
extern template class QX_Virtual<QX_REALPARAMETER>;

#define QX_INSTANTIATE_WRAPPERS(...)         \
    template class QX_External<__VA_ARGS__>; \
    template class QX_Virtual<__VA_ARGS__>;

#define QX_EXTERN_WRAPPERS(...)                     \
    extern template class QX_External<__VA_ARGS__>; \
    extern template class QX_Virtual<__VA_ARGS__>;
