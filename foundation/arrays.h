// The typed arrays: array properties whose elements are T objects, indexed by
// one, two or three integers or by one string.  They add the element type to
// an untyped base: NewElement makes a T (the host calls it when an element is
// missing), and operator() hands the element at an index tuple out as a T,
// creating it on first access.  Both parameters are the element type.
//
// An element that cannot be created (the heap is full) has no reference to
// hand out: operator() stops with a message naming the array and the tuple.
// Get() is the same access returning null instead, for callers that test.
#pragma once

#include "foundation/array_lookup.h"
#include "foundation/fatal.h"
#include "foundation/wrappers.h"

namespace qx {

// The stop of an access whose element could not be created, per index list.
[[noreturn, gnu::cold, gnu::noinline]] inline void MissingElement(const QX_PtrVectorObject &array, int i)
{
    Fail("array %s: element (%d) could not be created", NameOf(array), i);
}
[[noreturn, gnu::cold, gnu::noinline]] inline void MissingElement(const QX_PtrVectorObject &array, int i, int j)
{
    Fail("array %s: element (%d, %d) could not be created", NameOf(array), i, j);
}
[[noreturn, gnu::cold, gnu::noinline]] inline void MissingElement(const QX_PtrVectorObject &array, int i, int j, int k)
{
    Fail("array %s: element (%d, %d, %d) could not be created", NameOf(array), i, j, k);
}
[[noreturn, gnu::cold, gnu::noinline]] inline void MissingElement(const QX_PtrVectorObject &array, const char *name)
{
    Fail("array %s: element (%s) could not be created", NameOf(array), name);
}

// The stop of an access whose index tuple is in memory (a walk's tuple).
template <int N>
[[noreturn]] inline void MissingElement(const QX_PtrVectorObject &array, const int (&at)[N])
{
    static_assert(N == 2 || N == 3, "a tuple of two or three indices");
    if constexpr (N == 2)
        MissingElement(array, at[0], at[1]);
    else
        MissingElement(array, at[0], at[1], at[2]);
}

// The element at an index tuple with the lookup inline, for the equation
// passes' terms: the host calls, the element and the stop of operator().
// The tuple comes as its indices or as the indices in memory (a walk's
// current tuple), which the lookup then reads where it uses each one.
template <class Array, class... Key>
[[gnu::always_inline]] inline typename Array::ElementType &Term(Array &array, const Key &...key)
{
    auto *element = static_cast<typename Array::ElementType *>(ArrayLookup::Find(array, key...));
    if (__builtin_expect(element == nullptr, 0))
        MissingElement(array, key...);
    return *element;
}

}  // namespace qx

// One typed array over BASE with the index parameters PARAMS and their names
// ARGS.
#define QX_TYPED_ARRAY(NAME, BASE, PARAMS, ARGS)                    \
    template <class T, class Element = T>                           \
    class QX_API NAME : public BASE {                               \
    public:                                                         \
        NAME() {}                                                   \
        NAME(const NAME &other) : BASE(other) {}                    \
        ~NAME() override {}                                         \
        NAME &operator=(const NAME &other)                          \
        {                                                           \
            BASE::operator=(other);                                 \
            return *this;                                           \
        }                                                           \
        NAME &operator*() { return *this; }                         \
        NAME &v() { return *this; }                                 \
        using ElementType = T;                                      \
                                                                    \
        QX_Type *NewElement() override { return new T(true); }      \
                                                                    \
        T *Get PARAMS { return static_cast<T *>(this->Find ARGS); } \
        T &operator() PARAMS                                        \
        {                                                           \
            T *element = Get ARGS;                                  \
            if (element == nullptr)                                 \
                qx::MissingElement(*this, QX_UNPAREN ARGS);         \
            return *element;                                        \
        }                                                           \
    };

QX_TYPED_ARRAY(QX_ARRAY_I, QX_BASE_I, (int i), (i))
QX_TYPED_ARRAY(QX_ARRAY_II, QX_BASE_II, (int i, int j), (i, j))
QX_TYPED_ARRAY(QX_ARRAY_III, QX_BASE_III, (int i, int j, int k), (i, j, k))
QX_TYPED_ARRAY(QX_ARRAY_S, QX_BASE_S, (const char *name), (name))

#undef QX_TYPED_ARRAY

// The arrays whose element types are the host's, made once in the library
// (arrays.cpp) together with their wrappers.
// clang-format off
#define QX_HOST_ELEMENT_ARRAYS(X)                         \
    X(QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER>)     \
    X(QX_ARRAY_I<QX_REALVARIABLE, QX_REALVARIABLE>)       \
    X(QX_ARRAY_I<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>) \
    X(QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>)      \
    X(QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>) \
    X(QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>)     \
    X(QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>)
// clang-format on

#define QX_EXTERN_ARRAY(...)           \
    extern template class __VA_ARGS__; \
    QX_EXTERN_WRAPPERS(__VA_ARGS__)
QX_HOST_ELEMENT_ARRAYS(QX_EXTERN_ARRAY)
#undef QX_EXTERN_ARRAY
