/*
 * Generates the out-of-line members of the multi-index array bases by including array_bases.def
 * with QX_ARRAY_BASE set to produce definitions, where array_base.h sets it to produce
 * declarations. Only construction, copying and assignment do work of their own, keeping the value
 * sets held in the derived object and the host base's link to them in step. The other members pack
 * their arguments and forward to Indexing##L or ArrayLookup, so a change to lookup or element
 * creation belongs in array_lookup.h.
 */
#include "foundation/array_lookup.h"
#include "foundation/fatal.h"

using namespace qx::detail;

// The copies re-point the host base at their own value sets: the host base
// copied from another array must not keep referring to that array's sets.
#define QX_COPY_VALUE(k, L) other.m_IndexValues[k]
// The derived m_IndexValues hides the host base's member of that name, so the qualified name is
// needed to reach the base's pointer. Base initialisation runs before the sets are constructed,
// hence their type codes are set in the constructor body. In both copies the re-pointing must
// follow the base's own copy, which could otherwise overwrite it. An array member can't be
// initialised from another array, so the copy constructor lists the sets one by one: for II,
// other.m_IndexValues[0], other.m_IndexValues[1]. There Find takes (int v0, int v1), and SetDim
// passes on {&s0, &s1}.
#define QX_ARRAY_BASE(L, ...)                                                                 \
    QX_BASE_##L::QX_BASE_##L() : QX_Matrix(QX_PP_COUNT(__VA_ARGS__), m_IndexValues)           \
    {                                                                                         \
        Indexing##L::Type(m_IndexValues);                                                     \
    }                                                                                         \
    QX_BASE_##L::QX_BASE_##L(const QX_BASE_##L &other)                                        \
        : QX_Matrix(other), m_IndexValues{QX_PP_EACH(QX_COPY_VALUE, __VA_ARGS__)}             \
    {                                                                                         \
        QX_Matrix::m_IndexValues = m_IndexValues;                                             \
    }                                                                                         \
    QX_BASE_##L::~QX_BASE_##L() = default;                                                    \
    QX_BASE_##L &QX_BASE_##L::operator=(const QX_BASE_##L &other)                             \
    {                                                                                         \
        QX_Matrix::operator=(other);                                                          \
        for (int k = 0; k < QX_PP_COUNT(__VA_ARGS__); ++k)                                    \
            m_IndexValues[k] = other.m_IndexValues[k];                                        \
        QX_Matrix::m_IndexValues = m_IndexValues;                                             \
        return *this;                                                                         \
    }                                                                                         \
    void QX_BASE_##L::SetDim(QX_PP_EACH(QX_SET_PARAM, __VA_ARGS__))                           \
    {                                                                                         \
        Indexing##L::SetDim(*this, {QX_PP_EACH(QX_SET_NAME, __VA_ARGS__)});                   \
    }                                                                                         \
    void QX_BASE_##L::BuildIndexString(QX_PP_EACH(QX_INDEX_PARAM, __VA_ARGS__))               \
    {                                                                                         \
        Indexing##L::BuildIndexString(*this, {QX_PP_EACH(QX_INDEX_NAME, __VA_ARGS__)});       \
    }                                                                                         \
    QX_Type *QX_BASE_##L::Find(QX_PP_EACH(QX_INDEX_PARAM, __VA_ARGS__))                       \
    {                                                                                         \
        return qx::ArrayLookup::Find(*this, QX_PP_EACH(QX_INDEX_NAME, __VA_ARGS__));          \
    }                                                                                         \
    int QX_BASE_##L::NewElements() { return Indexing##L::NewElements(*this, m_IndexValues); } \
    void QX_BASE_##L::CreateMissingArrayElement(const char *text) { Indexing##L::CreateMissing(*this, text); }
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE
