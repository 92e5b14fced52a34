// The two instances of the library's wrapper templates that belong to the
// host: the link to an integer parameter and the virtual real parameter.
// Their members are declared the host's in foundation/wrappers.h (explicit
// specializations), so they are written out here, each as the template has
// it for any other T; the explicit instantiations give the host their
// virtual tables and typeinfo.
#include "foundation/wrappers.h"

// ---------------------------------------------------------------------------
// QX_External<QX_INTEGERPARAMETER>

template <>
QX_External<QX_INTEGERPARAMETER>::QX_External() : QX_ExternalBase(nullptr)
{
}
template <>
QX_External<QX_INTEGERPARAMETER>::QX_External(const QX_External<QX_INTEGERPARAMETER> &other) : QX_ExternalBase(other)
{
}
template <>
QX_External<QX_INTEGERPARAMETER>::~QX_External()
{
}
template <>
QX_External<QX_INTEGERPARAMETER> &
QX_External<QX_INTEGERPARAMETER>::operator=(const QX_External<QX_INTEGERPARAMETER> &other)
{
    QX_ExternalBase::operator=(other);
    return *this;
}
template <>
QX_INTEGERPARAMETER *QX_External<QX_INTEGERPARAMETER>::get()
{
    return static_cast<QX_INTEGERPARAMETER *>(ExternalLink());
}
template <>
bool QX_External<QX_INTEGERPARAMETER>::IsSet()
{
    return get() != nullptr;
}
template <>
QX_INTEGERPARAMETER &QX_External<QX_INTEGERPARAMETER>::operator*()
{
    QX_INTEGERPARAMETER *object = get();
    if (object == nullptr)
        qx::Fail("external link %s (%s) followed before it was set", qx::NameOf(*this), ExternalTypeName());
    return *object;
}
template <>
const char *QX_External<QX_INTEGERPARAMETER>::ExternalTypeName()
{
    return QX_INTEGERPARAMETER::QX_ContainerId();
}

template class QX_External<QX_INTEGERPARAMETER>;

// ---------------------------------------------------------------------------
// QX_Virtual<QX_REALPARAMETER>

template <>
QX_Virtual<QX_REALPARAMETER>::QX_Virtual() : QX_VirtualBase(nullptr)
{
    QX_STRINGPARAMETER::InitializeSystemAttributes();
}
template <>
QX_Virtual<QX_REALPARAMETER>::~QX_Virtual()
{
}
template <>
QX_Virtual<QX_REALPARAMETER> &QX_Virtual<QX_REALPARAMETER>::operator=(const QX_Virtual<QX_REALPARAMETER> &other)
{
    QX_VirtualBase::operator=(other);
    return *this;
}
template <>
QX_REALPARAMETER *QX_Virtual<QX_REALPARAMETER>::get()
{
    return static_cast<QX_REALPARAMETER *>(VirtualLink());
}
template <>
bool QX_Virtual<QX_REALPARAMETER>::IsSet()
{
    return get() != nullptr;
}
template <>
QX_REALPARAMETER &QX_Virtual<QX_REALPARAMETER>::operator*()
{
    QX_REALPARAMETER *object = get();
    if (object == nullptr)
        qx::Fail("virtual member %s (%s) used before the host supplied its object", qx::NameOf(*this),
                 VirtualBaseType());
    return *object;
}
template <>
QX_Type *QX_Virtual<QX_REALPARAMETER>::NewDefaultVirtual()
{
    return new QX_REALPARAMETER(true);
}
template <>
const char *QX_Virtual<QX_REALPARAMETER>::VirtualBaseType()
{
    return QX_REALPARAMETER::QX_ContainerId();
}

template class QX_Virtual<QX_REALPARAMETER>;
