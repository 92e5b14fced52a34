// The multi-index lookup, written once for the 28 array bases and kept where
// the equation passes can take it inline: qx::ArrayLookup::Find(array, i...)
// makes exactly the host calls of the base's own Find (this same lookup, out
// of line) and gives the same element.  The one-index bases are the host's:
// their lookup is the host's Find.
#pragma once

#include "foundation/array_base.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace qx {
namespace detail {

// What an index kind changes: the type code of its value set, the type of its
// values, and where a value read from element text goes.
struct IndexI {
    using Arg = int;
    using Target = int;
    static constexpr unsigned short kTypeCode = QX_TypeIntIndex;
    static Arg At(const QX_SetValue &set, int position) { return set.Integer(position); }
    static bool Read(const char *&text, Target &target, char terminator)
    {
        return QX_Matrix::ReadIndex(text, target, terminator);
    }
    static Arg ArgOf(const Target &target) { return target; }
};

struct IndexS {
    using Arg = const char *;
    // The host reads at most QX_MAX_INDEX_TEXT characters and fails on a
    // longer index, so a read never goes past this buffer and never shortens
    // a name (two names must not reach one element).
    struct Target {
        char text[QX_MAX_INDEX_TEXT + 1];
    };
    static constexpr unsigned short kTypeCode = QX_TypeStrIndex;
    static Arg At(const QX_SetValue &set, int position) { return set.String(position); }
    static bool Read(const char *&text, Target &target, char terminator)
    {
        return QX_Matrix::ReadIndex(text, target.text, terminator);
    }
    static Arg ArgOf(const Target &target) { return target.text; }
};

template <class F, int... K>
inline void ForEach(F &&f, std::integer_sequence<int, K...>)
{
    (f(std::integral_constant<int, K>{}), ...);
}

// The algorithms of a base with index kinds Kinds..., written once for all 28.
template <class... Kinds>
struct Indexing {
    static constexpr int N = sizeof...(Kinds);
    static_assert(N >= 2, "a multi-index base");
    using Args = std::tuple<typename Kinds::Arg...>;
    using Kind = std::tuple<Kinds...>;
    static constexpr std::make_integer_sequence<int, N> kIndices{};

    static void Type(QX_SetValue *values)
    {
        const unsigned short codes[N] = {Kinds::kTypeCode...};
        for (int k = 0; k < N; ++k)
            values[k].ResetType(codes[k]);
    }

    static void SetDim(QX_Matrix &array, QX_Set *const (&sets)[N])
    {
        array.CancelDependenceOnDeclaredSets();
        for (int k = 0; k < N; ++k) {
            array.m_DeclaredSets[k] = sets[k];
            sets[k]->AddDependent(&array);
        }
    }

    static void BuildIndexString(QX_Matrix &array, const Args &v)
    {
        ForEach([&](auto k) { array.AddIndexToString(std::get<k>(v), k); }, kIndices);
    }

    // Indices from the last to the first; each index that gains a value grows
    // a non-empty store at once, seeing the sizes left by the growths before
    // it.  The flat position and the stride collect in registers and the
    // position goes to m_ElementOffset once, for AddElement and the caller:
    // the host calls in between read neither.  A term's lookup is one call
    // that finds every index value in its set; a value not yet there goes on
    // out of line (Grow), with the same host calls from there on.  Whether
    // the store was empty is read where it matters: only its own filling
    // changes that, and that comes last.
    //
    // The index values come as a tuple, or as the address of integer index
    // values kept in memory: those are read where they are used, so they
    // need not be kept across the host calls before.
    //
    // The value sets are taken from the array at each use (Set): the lookup
    // keeps only the array's address across the host calls, and a set's
    // address is one add to it.
    template <class Base, class V = Args>
    [[gnu::always_inline]] static inline QX_Type *Find(Base &array, V v)
    {
        return Lookup<N - 1>(array, v, 0, 1);
    }

    template <class Base>
    static QX_SetValue &Set(Base &array, int k)
    {
        return array.m_IndexValues[k];
    }

    // Index value K, and the values as a tuple.
    template <int K>
    static auto Value(const Args &v)
    {
        return std::get<K>(v);
    }
    template <int K>
    static int Value(const int *at)
    {
        return at[K];
    }
    static const Args &Tuple(const Args &v) { return v; }
    static Args Tuple(const int *at) { return TupleOf(at, kIndices); }
    template <int... K>
    static Args TupleOf(const int *at, std::integer_sequence<int, K...>)
    {
        return Args(at[K]...);
    }

    // Index K, the indices after it found: the flat position and stride so far.
    template <int K, class Base, class V>
    [[gnu::always_inline]] static inline QX_Type *Lookup(Base &array, V v, int offset, int stride)
    {
        // The last index's position starts from the offset left by the
        // lookup before, as the host has always been handed it.
        int position = K == N - 1 ? array.m_ElementOffset : 0;
        if (__builtin_expect(!Set(array, K).SetContains(Value<K>(v), position), 0))
            return Grow<K>(array, v, offset, stride, position);
        return Next<K>(array, v, offset + position * stride, stride);
    }

    // The value of index K goes into its set at position; a non-empty store
    // grows by the null slots of the new value.
    template <int K, class Base, class V>
    [[gnu::noinline, gnu::cold]] static QX_Type *Grow(Base &array, V v, int offset, int stride, int position)
    {
        QX_SetValue &set = Set(array, K);
        set.SetAddAtOffset(Value<K>(v), position);
        if (array.m_Elements.Elements() != 0)
            array.m_Elements.AddNullEntries(position, set.SetSize() - 1, stride);
        return Next<K>(array, v, offset + position * stride, stride);
    }

    // After index K: the index before it, or the element.
    template <int K, class Base, class V>
    [[gnu::always_inline]] static inline QX_Type *Next(Base &array, V v, int offset, int stride)
    {
        if constexpr (K > 0)
            return Lookup<K - 1>(array, v, offset, stride * Set(array, K).SetSize());
        else
            return Element(array, v, offset, stride);
    }

    // The element at the flat position; an empty store is first filled with
    // null slots, a null slot gets its element.  A position inside the store
    // is the common case and is read at once; an empty store, and one that
    // does not reach the position, go on out of line.  The store's size and
    // its slot are one host call each (the host's members, imported by name):
    // the slot's address serves both the read and the look ahead.
    template <class Base, class V>
    [[gnu::always_inline]] static inline QX_Type *Element(Base &array, V v, int offset, int stride)
    {
        if (__builtin_expect(static_cast<unsigned int>(offset) >= array.m_Elements.Elements(), 0))
            return Outside(array, v, offset, stride);
        QX_Type *const *slot = &array.m_Elements[offset];
        Ahead(slot, stride);
        return Slot(array, v, offset, slot);
    }

    // The slot of the next value of the first index (stride slots on) is
    // asked for early: a pass along the first index needs it next, and it
    // lies on another page of a large store.  Only the address is formed; a
    // slot past the store's end is never read.
    [[gnu::always_inline]] static inline void Ahead(QX_Type *const *slot, int stride)
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(slot);
        __builtin_prefetch(reinterpret_cast<const void *>(at + sizeof(QX_Type *) * static_cast<unsigned int>(stride)));
    }

    // A store that does not cover the value sets is not this base's to
    // repair; it must never be read past its end.
    template <class Base, class V>
    [[gnu::noinline, gnu::cold]] static QX_Type *Outside(Base &array, V v, int offset, int stride)
    {
        QX_LongPtrVectorOwnsData &store = array.m_Elements;
        if (store.Elements() == 0)
            store.AddNullEntries(0, 0, Set(array, 0).SetSize() * stride);
        if (static_cast<unsigned int>(offset) >= store.Elements()) {
            array.m_ElementOffset = offset;
            return nullptr;
        }
        return Slot(array, v, offset, &store[offset]);
    }

    // The slot at the flat position, inside the store.
    template <class V>
    [[gnu::always_inline]] static inline QX_Type *Slot(QX_Matrix &array, V v, int offset, QX_Type *const *slot)
    {
        array.m_ElementOffset = offset;
        QX_Type *element = *slot;
        if (__builtin_expect(element == nullptr, 0))
            return Create(array, v);
        return element;
    }

    template <class V>
    [[gnu::noinline, gnu::cold]] static QX_Type *Create(QX_Matrix &array, V v)
    {
        BuildIndexString(array, Tuple(v));
        return array.AddElement();
    }

    // Creates the missing elements of the tuples the value sets hold, in
    // reverse row-major order, and counts those really created.  A store whose
    // slot count is not the product of the value-set sizes does not match the
    // sets: creating into it would put elements at wrong tuples, so nothing is
    // created.
    static int NewElements(QX_Matrix &array, const QX_SetValue *values)
    {
        int size[N];
        unsigned long long total = 1;
        for (int k = 0; k < N; ++k) {
            size[k] = values[k].SetSize();
            total *= static_cast<unsigned long long>(size[k] > 0 ? size[k] : 0);
        }
        QX_LongPtrVectorOwnsData &store = array.m_Elements;
        if (total != store.Elements() || total > 0x7fffffffULL)
            return 0;

        int p[N];
        for (int k = 0; k < N; ++k)
            p[k] = size[k] - 1;
        int count = 0;
        for (int offset = static_cast<int>(total) - 1; offset >= 0; --offset) {
            array.m_ElementOffset = offset;
            if (store[offset] == nullptr) {
                ForEach(
                    [&](auto k) {
                        using K = std::tuple_element_t<k, Kind>;
                        array.AddIndexToString(K::At(values[k], p[k]), k);
                    },
                    kIndices);
                if (array.AddElement() != nullptr)
                    ++count;
            }
            for (int k = N - 1; k >= 0 && p[k]-- == 0; --k)
                p[k] = size[k] - 1;
        }
        array.m_ElementOffset = 0;
        return count;
    }

    // Reads the N index values ("1,abc)"-style text, terminators ',' then ')'
    // after the last); the first failed read ends it with nothing created.
    template <class Base>
    static void CreateMissing(Base &array, const char *text)
    {
        if (text == nullptr)
            return;
        std::tuple<typename Kinds::Target...> targets;
        if (ReadAll(text, targets, kIndices))
            Find(array, ArgsOf(targets, kIndices));
    }

    template <int... K>
    static bool ReadAll(const char *&text, std::tuple<typename Kinds::Target...> &targets,
                        std::integer_sequence<int, K...>)
    {
        return (std::tuple_element_t<K, Kind>::Read(text, std::get<K>(targets), K == N - 1 ? ')' : ',') && ...);
    }

    template <int... K>
    static Args ArgsOf(const std::tuple<typename Kinds::Target...> &targets, std::integer_sequence<int, K...>)
    {
        return Args(std::tuple_element_t<K, Kind>::ArgOf(std::get<K>(targets))...);
    }
};

// The indexing of each multi-index base, Indexing##L.
#define QX_LOOKUP_KIND(k, L) Index##L
#define QX_ARRAY_BASE(L, ...) using Indexing##L = Indexing<QX_PP_EACH(QX_LOOKUP_KIND, __VA_ARGS__)>;
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE
#undef QX_LOOKUP_KIND

}  // namespace detail

#define QX_LOOKUP_BASE(L, ...)                                                                                      \
    [[gnu::always_inline]] static inline QX_Type *Find(QX_BASE_##L &array, QX_PP_EACH(QX_INDEX_PARAM, __VA_ARGS__)) \
    {                                                                                                               \
        return detail::Indexing##L::Find(array, detail::Indexing##L::Args{QX_PP_EACH(QX_INDEX_NAME, __VA_ARGS__)}); \
    }

struct ArrayLookup {
    static QX_Type *Find(QX_BASE_I &array, int v0) { return array.Find(v0); }
    static QX_Type *Find(QX_BASE_S &array, const char *v0) { return array.Find(v0); }
#define QX_ARRAY_BASE QX_LOOKUP_BASE
#include "foundation/array_bases.def"
#undef QX_ARRAY_BASE

    // The same lookups with the integer indices in memory, read at their use.
    [[gnu::always_inline]] static inline QX_Type *Find(QX_BASE_II &array, const int (&at)[2])
    {
        return detail::IndexingII::Find(array, &at[0]);
    }
    [[gnu::always_inline]] static inline QX_Type *Find(QX_BASE_III &array, const int (&at)[3])
    {
        return detail::IndexingIII::Find(array, &at[0]);
    }
};

#undef QX_LOOKUP_BASE

}  // namespace qx
