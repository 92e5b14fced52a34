// The multi-index array bases QX_BASE_II ... QX_BASE_SSSS: array properties
// with two to four indices, each an integer or a string.  Each keeps one value
// set per index (the distinct values that index has taken, a value's position
// in its set being its coordinate) and an element store laid out row-major
// with the first index most significant.  An element exists from its first
// lookup: Find adds the index values not seen before, grows the store with
// null slots so that every existing element keeps its tuple, and has the host
// create the missing element.
//
// The 28 classes differ only in their index kinds; their members are declared
// here from the list in array_bases.def and share one implementation over the
// kinds (array_base.cpp).
#pragma once

#include "foundation/frame.h"

// A string index read from element text holds at most this many characters.
constexpr int QX_MAX_INDEX_TEXT = 127;

// ---------------------------------------------------------------------------
// Per-index macro helpers: QX_PP_EACH(M, letters...) expands M(k, letter) for each
// index k, comma-separated.
#define QX_PP_CAT_(a, b) a##b
#define QX_PP_CAT(a, b) QX_PP_CAT_(a, b)
#define QX_PP_COUNT_(a, b, c, d, n, ...) n
#define QX_PP_COUNT(...) QX_PP_COUNT_(__VA_ARGS__, 4, 3, 2, 1, 0)
#define QX_PP_EACH_2(M, a, b) M(0, a), M(1, b)
#define QX_PP_EACH_3(M, a, b, c) M(0, a), M(1, b), M(2, c)
#define QX_PP_EACH_4(M, a, b, c, d) M(0, a), M(1, b), M(2, c), M(3, d)
#define QX_PP_EACH(M, ...) QX_PP_CAT(QX_PP_EACH_, QX_PP_COUNT(__VA_ARGS__))(M, __VA_ARGS__)

#define QX_INDEX_TYPE_I int
#define QX_INDEX_TYPE_S const char *
#define QX_INDEX_PARAM(k, L) QX_INDEX_TYPE_##L v##k
#define QX_INDEX_NAME(k, L) v##k
#define QX_SET_PARAM(k, L) QX_Set &s##k
#define QX_SET_NAME(k, L) &s##k

namespace qx {
struct ArrayLookup;  // the lookup the equation passes take inline (array_lookup.h)
namespace detail {
template <class... Kinds>
struct Indexing;  // the algorithms of the bases (array_lookup.h)
}
}  // namespace qx

#define QX_ARRAY_BASE(L, ...)                                           \
    class QX_API QX_BASE_##L : public QX_Matrix {                       \
    public:                                                             \
        QX_BASE_##L();                                                  \
        QX_BASE_##L(const QX_BASE_##L &other);                          \
        ~QX_BASE_##L() override;                                        \
        QX_BASE_##L &operator=(const QX_BASE_##L &other);               \
        void SetDim(QX_PP_EACH(QX_SET_PARAM, __VA_ARGS__));             \
        void BuildIndexString(QX_PP_EACH(QX_INDEX_PARAM, __VA_ARGS__)); \
        QX_Type *Find(QX_PP_EACH(QX_INDEX_PARAM, __VA_ARGS__));         \
        int NewElements() override;                                     \
        void CreateMissingArrayElement(const char *text) override;      \
                                                                        \
    protected:                                                          \
        friend struct qx::ArrayLookup;                                  \
        template <class... Kinds>                                       \
        friend struct qx::detail::Indexing;                             \
        QX_SetValue m_IndexValues[QX_PP_COUNT(__VA_ARGS__)];            \
    };
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE
