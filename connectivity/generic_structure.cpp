#include "connectivity/generic_structure.h"

#include "foundation/levels.h"
#include "foundation/fatal.h"

QX_DEFINE_ROOT_LEVEL(QX_GENERICSTRUCTURE, QX_StructureTypeEx, "Structure GENERICSTRUCTURE\tV7.2",
                     QX_GENERICSTRUCTURE_MEMBERS)

QX_COMPONENTLISTNAME *QX_GENERICSTRUCTURE::ComponentList() { return &COMPONENTLIST; }

template <class T>
QX_GLOBALSTRUCTUREREFNAME<T>::QX_GLOBALSTRUCTUREREFNAME() : QX_GlobalStructureRefBase(nullptr)
{
}

template <class T>
QX_GLOBALSTRUCTUREREFNAME<T>::~QX_GLOBALSTRUCTUREREFNAME() = default;

template <class T>
QX_GLOBALSTRUCTUREREFNAME<T> &QX_GLOBALSTRUCTUREREFNAME<T>::operator=(const QX_GLOBALSTRUCTUREREFNAME &other)
{
    QX_GlobalStructureRefBase::operator=(other);
    return *this;
}

// The instance the host resolves the name to.  There is no reference to hand
// out while it names none, so that use stops with a message, as a link
// followed before it is set does.
template <class T>
T &QX_GLOBALSTRUCTUREREFNAME<T>::operator*()
{
    QX_ModelType *structure = Dereference();
    if (structure == nullptr)
        qx::Fail("global structure reference %s (%s) followed before it names an instance", qx::NameOf(*this),
                 T::QX_ContainerId());
    return static_cast<T &>(*structure);
}

template <class T>
QX_GLOBALSTRUCTUREREFNAME<T>::operator T &()
{
    return **this;
}

template <class T>
QX_ModelType *QX_GLOBALSTRUCTUREREFNAME<T>::CreateDummyInstance()
{
    return new T(true);
}

template <class T>
bool QX_GLOBALSTRUCTUREREFNAME<T>::CheckCompatibleStructureType(QX_ModelType *model)
{
    return model != nullptr && model->ContainerDerivesFrom(T::QX_ContainerId());
}

template class QX_GLOBALSTRUCTUREREFNAME<QX_GENERICSTRUCTURE>;

QX_INSTANTIATE_WRAPPERS(QX_GENERICSTRUCTURE)
