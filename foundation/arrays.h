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

// Members that stay the library's own although their class is exported.
#define QX_LOCAL __attribute__((visibility("hidden")))

// The stop of an access whose element could not be created.
#define QX_ARRAY_MISSING(FMT, ARGS) \
    qx::Fail("array %s: element (" FMT ") could not be created", qx::NameOf(*this), QX_UNPAREN ARGS)

// One typed array over BASE with the index parameters PARAMS (used in the
// declarations and the message format FMT) and their names ARGS.
#define QX_TYPED_ARRAY(NAME, BASE, PARAMS, ARGS, FMT)                                   \
    template <class T, class Element = T>                                               \
    class QX_API NAME : public BASE {                                                   \
    public:                                                                             \
        NAME() {}                                                                       \
        NAME(const NAME &other) : BASE(other) {}                                        \
        ~NAME() override {}                                                             \
        NAME &operator=(const NAME &other)                                              \
        {                                                                               \
            BASE::operator=(other);                                                     \
            return *this;                                                               \
        }                                                                               \
        NAME &operator*() { return *this; }                                             \
        NAME &v() { return *this; }                                                     \
                                                                                        \
        QX_Type *NewElement() override { return new T(true); }                          \
                                                                                        \
        T *Get PARAMS { return static_cast<T *>(this->Find ARGS); }                     \
        T &operator() PARAMS                                                            \
        {                                                                               \
            T *element = Get ARGS;                                                      \
            if (element == nullptr)                                                     \
                QX_ARRAY_MISSING(FMT, ARGS);                                            \
            return *element;                                                            \
        }                                                                               \
        /* operator() with the lookup inline, for the equation passes' terms */         \
        [[gnu::always_inline]] QX_LOCAL T &Term PARAMS                                  \
        {                                                                               \
            T *element = static_cast<T *>(qx::ArrayLookup::Find(*this, QX_UNPAREN ARGS));\
            if (__builtin_expect(element == nullptr, 0))                                \
                Missing ARGS;                                                           \
            return *element;                                                            \
        }                                                                               \
                                                                                        \
    private:                                                                            \
        [[noreturn, gnu::cold]] QX_LOCAL void Missing PARAMS { QX_ARRAY_MISSING(FMT, ARGS); } \
    };

QX_TYPED_ARRAY(QX_ARRAY_I, QX_BASE_I, (int i), (i), "%d")
QX_TYPED_ARRAY(QX_ARRAY_II, QX_BASE_II, (int i, int j), (i, j), "%d, %d")
QX_TYPED_ARRAY(QX_ARRAY_III, QX_BASE_III, (int i, int j, int k), (i, j, k), "%d, %d, %d")
QX_TYPED_ARRAY(QX_ARRAY_S, QX_BASE_S, (const char *name), (name), "%s")

#undef QX_TYPED_ARRAY
#undef QX_ARRAY_MISSING
#undef QX_LOCAL

// The arrays whose element types are the host's, made once in the library
// (arrays.cpp) together with their wrappers.
#define QX_HOST_ELEMENT_ARRAYS(X)                         \
    X(QX_ARRAY_I<QX_REALPARAMETER, QX_REALPARAMETER>)     \
    X(QX_ARRAY_I<QX_REALVARIABLE, QX_REALVARIABLE>)       \
    X(QX_ARRAY_I<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>) \
    X(QX_ARRAY_II<QX_REALVARIABLE, QX_REALVARIABLE>)      \
    X(QX_ARRAY_II<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>) \
    X(QX_ARRAY_III<QX_REALVARIABLE, QX_REALVARIABLE>)     \
    X(QX_ARRAY_III<QX_PARTIALDERIVATIVE, QX_PARTIALDERIVATIVE>)

#define QX_EXTERN_ARRAY(...) extern template class __VA_ARGS__; QX_EXTERN_WRAPPERS(__VA_ARGS__)
QX_HOST_ELEMENT_ARRAYS(QX_EXTERN_ARRAY)
#undef QX_EXTERN_ARRAY
