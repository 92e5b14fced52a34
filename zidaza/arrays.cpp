// Arrays: the element store, the host's array class and its one-index bases.
//
// An array keeps one value set per index (ascending) and a row-major store
// with the first index most significant, one slot per index tuple. A lookup
// brings new index values into their sets, grows the store with null slots to
// match and creates the element of an empty slot; all of it by binary search
// and position arithmetic, never by scanning.

#include "hoststate.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using zidaza::detail::HostError;
using zidaza::detail::S;

// ---------------------------------------------------------------------------
// QX_LongPtrVectorOwnsData

QX_LongPtrVectorOwnsData::QX_LongPtrVectorOwnsData() : m_Slots(nullptr), m_Size(0), m_Capacity(0) {}

QX_LongPtrVectorOwnsData::~QX_LongPtrVectorOwnsData() { DeleteAll(); }

unsigned int QX_LongPtrVectorOwnsData::Elements() const { return m_Size; }
QX_Type *&QX_LongPtrVectorOwnsData::operator[](unsigned int i) const { return m_Slots[i]; }

void QX_LongPtrVectorOwnsData::DeleteAll()
{
    for (unsigned int i = 0; i < m_Size; ++i)
        delete m_Slots[i];
    zidaza::detail::GiveMemory(m_Slots, m_Capacity * sizeof(QX_Type *));
    m_Slots = nullptr;
    m_Size = m_Capacity = 0;
}

void QX_LongPtrVectorOwnsData::AddNullEntries(int position, int count, int stride)
{
    auto reject = [&](const char *why) {
        HostError("AddNullEntries(" + std::to_string(position) + ", " + std::to_string(count) + ", " +
                  std::to_string(stride) + ") on " + std::to_string(m_Size) + " slots: " + why);
    };
    if (stride < 0 || count < 0 || position < 0)
        return reject("negative argument");
    unsigned long long groupSize = static_cast<unsigned long long>(count) * stride;
    unsigned long long groups = 0, newSize;
    if (m_Size == 0) {
        if (position != 0 || count != 0)
            return reject("growth of an empty store");
        newSize = static_cast<unsigned long long>(stride);  // first fill
    } else {
        if (count == 0 || stride == 0)
            return reject("nothing to insert into");
        if (position > count)
            return reject("position beyond the group");
        if (m_Size % groupSize != 0)
            return reject("store is not a whole number of groups");
        groups = m_Size / groupSize;
        newSize = m_Size + groups * stride;
    }
    if (newSize > UINT_MAX / 2)
        return reject("store too large");
    // The capacity doubles, so that a store grown a slot at a time moves each
    // slot a bounded number of times.  Past the memory budget the store stays
    // as it was and the request fails.
    if (newSize > m_Capacity) {
        const unsigned long long capacity = std::max<unsigned long long>(newSize, 2ull * m_Capacity);
        void *slots =
            zidaza::detail::ResizeMemory(m_Slots, m_Capacity * sizeof(QX_Type *), capacity * sizeof(QX_Type *));
        if (!slots)
            throw std::bad_alloc();
        m_Slots = static_cast<QX_Type **>(slots);
        m_Capacity = static_cast<unsigned int>(capacity);
    }
    if (m_Size == 0) {
        std::fill(m_Slots, m_Slots + newSize, nullptr);
        m_Size = static_cast<unsigned int>(newSize);
        return;
    }
    // From the last group to the first, so nothing is overwritten before it
    // moves; the first group's head stays where it is.
    const unsigned long long head = static_cast<unsigned long long>(position) * stride;
    const unsigned long long tail = groupSize - head;
    for (unsigned long long g = groups; g-- > 0;) {
        QX_Type **from = m_Slots + g * groupSize;
        QX_Type **to = m_Slots + g * (groupSize + stride);
        std::memmove(to + head + stride, from + head, tail * sizeof(QX_Type *));
        if (g > 0)
            std::memmove(to, from, head * sizeof(QX_Type *));
        std::fill(to + head, to + head + stride, nullptr);
    }
    m_Size = static_cast<unsigned int>(newSize);
}

// ---------------------------------------------------------------------------
// Lookup with creation, shared by every array

namespace zidaza {
namespace detail {

// One index value of a lookup: an integer or a text.
struct IndexArg {
    bool text;
    int i;
    const char *s;
};

}  // namespace detail
}  // namespace zidaza

using zidaza::detail::IndexArg;

namespace {

bool IsStringIndex(const QX_SetValue &values) { return values.Kind() == QX_TypeStrIndex; }

int Contains(const QX_SetValue &values, const IndexArg &a, int &position)
{
    return a.text ? values.SetContains(a.s, position) : values.SetContains(a.i, position);
}

void RecordIndex(QX_Matrix &m, const IndexArg &a, int k)
{
    if (a.text) {
        m.AddIndexToString(a.s, k);
    } else {
        m.AddIndexToString(a.i, k);
    }
}

}  // namespace

// A lookup in two steps: the element of a tuple whose values are all in
// their sets and whose slot holds one is found by position arithmetic alone;
// any other tuple has its missing values brought in, the store grown and its
// element created.
namespace zidaza {
namespace detail {

// Brings a value missing from an index's set into it at position, and
// inserts its null slots into a store that holds any (the index's later
// indices spanning stride slots); false when the set refuses the value.
bool AddIndexValue(QX_SetValue &values, const IndexArg &a, int position, QX_LongPtrVectorOwnsData &store, int stride)
{
    const int before = values.SetSize();
    if (a.text) {
        values.SetAddAtOffset(a.s, position);
    } else {
        values.SetAddAtOffset(a.i, position);
    }
    const int size = values.SetSize();
    if (size != before + 1) {
        HostError("array index value could not be added");
        return false;
    }
    if (store.Elements() != 0)
        store.AddNullEntries(position, size - 1, stride);
    return true;
}

// The tuple's element, its missing values brought into their sets (last
// index first), the store grown to match and the element created when its
// slot is empty.
QX_Type *AddTuple(QX_Matrix &m, QX_SetValue *values, int n, const IndexArg *args)
{
    QX_LongPtrVectorOwnsData &store = m.m_Elements;
    const bool wasNonEmpty = store.Elements() != 0;
    int offset = 0, stride = 1;
    for (int k = n - 1; k >= 0; --k) {
        int position;
        if (!Contains(values[k], args[k], position) && !AddIndexValue(values[k], args[k], position, store, stride))
            return nullptr;
        offset += position * stride;
        if (k > 0)
            stride *= values[k].SetSize();
    }
    m.m_ElementOffset = offset;
    if (!wasNonEmpty) {
        long long total = 1;
        for (int k = 0; k < n; ++k)
            total *= values[k].SetSize();
        store.AddNullEntries(0, 0, static_cast<int>(std::min<long long>(total, INT_MAX)));
    }
    if (m.m_ElementOffset < 0 || static_cast<unsigned int>(m.m_ElementOffset) >= store.Elements()) {
        HostError("array lookup: position " + std::to_string(m.m_ElementOffset) + " outside a store of " +
                  std::to_string(store.Elements()) + " slots");
        return nullptr;
    }
    QX_Type *element = store[m.m_ElementOffset];
    if (!element) {
        for (int k = 0; k < n; ++k)
            RecordIndex(m, args[k], k);
        element = m.AddElement();
    }
    return element;
}

}  // namespace detail
}  // namespace zidaza

namespace {

// Finds the element of a tuple of n index values (AddTuple when it is not
// there yet).
template <int n>
QX_Type *FindTuple(QX_Matrix &m, QX_SetValue *values, const IndexArg *args)
{
    int offset = 0, stride = 1;
    for (int k = n - 1; k >= 0; --k) {
        int position;
        if (!Contains(values[k], args[k], position))
            return zidaza::detail::AddTuple(m, values, n, args);
        offset += position * stride;
        if (k > 0)
            stride *= values[k].SetSize();
    }
    if (static_cast<unsigned int>(offset) >= m.m_Elements.Elements() || !m.m_Elements[offset])
        return zidaza::detail::AddTuple(m, values, n, args);
    m.m_ElementOffset = offset;
    return m.m_Elements[offset];
}

}  // namespace

// ---------------------------------------------------------------------------
// QX_Matrix

namespace {

// The texts of the element name being composed, one per index: made whole
// or not at all.
SUData *NewPendingName()
{
    auto name = std::make_unique<SUData>();
    name->strs.resize(4);
    return name.release();
}

}  // namespace

// The pending name is held by a plain pointer: a constructor body that
// throws (its memory refused) releases it, and its dependences, itself.
QX_Matrix::QX_Matrix(int indexCount, QX_SetValue *indexValues)
    : m_ElementOffset(0), m_DeclaredSets(m_DeclaredSetTable), m_IndexCount(indexCount),
      m_IndexValues(indexValues), m_DeclaredSetTable{}, m_PendingName(NewPendingName())
{
    m_Rec->role = QX_Rec::Array;
    if (indexCount < 1 || indexCount > 4) {
        m_IndexCount = std::max(1, std::min(4, indexCount));
        try {
            HostError("array with " + std::to_string(indexCount) + " indices");
        } catch (...) {
            delete m_PendingName;
            throw;
        }
    }
}

// The copy has the source's index values (copied by the derived class) and a
// store of as many slots as the source's, all empty: elements are not copied,
// each is made anew on its first lookup. Its table of index values sits at the
// same place in the copy as the source's in the source.
QX_Matrix::QX_Matrix(const QX_Matrix &o)
    : QX_Type(o), m_ElementOffset(0), m_DeclaredSets(m_DeclaredSetTable), m_IndexCount(o.m_IndexCount),
      m_IndexValues(nullptr), m_DeclaredSetTable{}, m_PendingName(NewPendingName())
{
    m_Rec->role = QX_Rec::Array;
    try {
        if (o.m_IndexValues) {
            std::ptrdiff_t offset =
                reinterpret_cast<const char *>(o.m_IndexValues) - reinterpret_cast<const char *>(&o);
            if (offset >= static_cast<std::ptrdiff_t>(sizeof(QX_Matrix)) && offset < (1 << 16)) {
                m_IndexValues = reinterpret_cast<QX_SetValue *>(reinterpret_cast<char *>(this) + offset);
            } else {
                HostError("array copy: the source's index values are not part of it");
            }
        }
        if (o.m_Elements.Elements())
            m_Elements.AddNullEntries(0, 0, static_cast<int>(o.m_Elements.Elements()));
        for (int k = 0; k < m_IndexCount; ++k) {
            QX_Set *set = o.m_DeclaredSets[k];
            if (set && zidaza::IsLive(set)) {
                m_DeclaredSetTable[k] = set;
                set->AddDependent(this);
            }
        }
    } catch (...) {
        CancelDependenceOnDeclaredSets();
        delete m_PendingName;
        throw;
    }
}

// Assignment drops this array's elements and takes a store of as many empty
// slots as the source's, matching the index values the derived class assigns
// next.
QX_Matrix &QX_Matrix::operator=(const QX_Matrix &o)
{
    if (this == &o)
        return *this;
    QX_Type::operator=(o);
    m_Elements.DeleteAll();
    if (o.m_Elements.Elements())
        m_Elements.AddNullEntries(0, 0, static_cast<int>(o.m_Elements.Elements()));
    m_ElementOffset = 0;
    return *this;
}

QX_Matrix::~QX_Matrix()
{
    zidaza::detail::ForgetPlacement(this);
    zidaza::detail::ForgetPlacedRecords(this);
    CancelDependenceOnDeclaredSets();
    delete m_PendingName;
}

int QX_Matrix::NewElements()
{
    if (!m_IndexValues)
        return 0;
    const int n = m_IndexCount;
    int sizes[4];
    long long total = 1;
    for (int k = 0; k < n; ++k)
        total *= sizes[k] = m_IndexValues[k].SetSize();
    if (total == 0)
        return 0;
    if (total > INT_MAX) {
        HostError("array too large");
        return 0;
    }
    if (m_Elements.Elements() == 0)
        m_Elements.AddNullEntries(0, 0, static_cast<int>(total));
    if (m_Elements.Elements() != total) {
        HostError("NewElements: store of " + std::to_string(m_Elements.Elements()) + " slots for " +
                  std::to_string(total) + " index tuples");
        return 0;
    }
    int created = 0;
    for (long long flat = total - 1; flat >= 0; --flat) {
        if (m_Elements[static_cast<unsigned int>(flat)])
            continue;
        long long rest = flat;
        int position[4];
        for (int k = n - 1; k >= 0; --k) {
            position[k] = static_cast<int>(rest % sizes[k]);
            rest /= sizes[k];
        }
        for (int k = 0; k < n; ++k) {
            if (IsStringIndex(m_IndexValues[k])) {
                AddIndexToString(m_IndexValues[k].String(position[k]), k);
            } else {
                AddIndexToString(m_IndexValues[k].Integer(position[k]), k);
            }
        }
        m_ElementOffset = static_cast<int>(flat);
        if (AddElement())
            ++created;
    }
    m_ElementOffset = 0;
    return created;
}

void QX_Matrix::CreateMissingArrayElement(const char *text)
{
    if (!m_IndexValues || !text)
        return;
    IndexArg args[4];
    char buffers[4][128];
    for (int k = 0; k < m_IndexCount; ++k) {
        char terminator = k == m_IndexCount - 1 ? ')' : ',';
        if (IsStringIndex(m_IndexValues[k])) {
            if (!ReadIndex(text, buffers[k], terminator))
                return;
            args[k] = {true, 0, buffers[k]};
        } else {
            int value;
            if (!ReadIndex(text, value, terminator))
                return;
            args[k] = {false, value, nullptr};
        }
    }
    switch (m_IndexCount) {
    case 1:
        FindTuple<1>(*this, m_IndexValues, args);
        break;
    case 2:
        FindTuple<2>(*this, m_IndexValues, args);
        break;
    case 3:
        FindTuple<3>(*this, m_IndexValues, args);
        break;
    default:
        FindTuple<4>(*this, m_IndexValues, args);
        break;
    }
}

QX_Type *QX_Matrix::AddElement()
{
    // The element's name "(v1,v2,...)" from the pending index values, which
    // are cleared for the next element; built on the stack unless long.
    std::vector<std::string> &pending = m_PendingName->strs;
    std::size_t size = m_IndexCount > 0 ? m_IndexCount + 1 : 2;
    for (int k = 0; k < m_IndexCount; ++k)
        size += pending[k].size();
    char local[64];
    std::string longName;
    char *name = local;
    if (size > sizeof local) {
        longName.resize(size);
        name = longName.data();
    }
    char *at = name;
    *at++ = '(';
    for (int k = 0; k < m_IndexCount; ++k) {
        if (k)
            *at++ = ',';
        at = std::copy(pending[k].begin(), pending[k].end(), at);
        pending[k].clear();
    }
    *at = ')';
    QX_Type *element;
    {
        zidaza::detail::Placement together(this);
        element = NewElement();
    }
    if (!element)
        return nullptr;
    if (m_ElementOffset < 0 || static_cast<unsigned int>(m_ElementOffset) >= m_Elements.Elements()) {
        HostError("AddElement: slot " + std::to_string(m_ElementOffset) + " outside a store of " +
                  std::to_string(m_Elements.Elements()) + " slots");
        delete element;
        return nullptr;
    }
    QX_Type *&slot = m_Elements[m_ElementOffset];
    if (slot) {
        HostError("AddElement: slot " + std::to_string(m_ElementOffset) + " already held an element");
        delete slot;
    }
    slot = element;
    QX_Rec &r = *element->m_Rec;
    r.name = std::string_view(name, size);
    r.owner = this;
    r.isElement = true;
    return element;
}

void QX_Matrix::AddIndexToString(int value, int position)
{
    if (position < 0 || position >= m_IndexCount)
        return HostError("AddIndexToString: index position out of range");
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_PendingName->strs[position].assign(digits, end);
}

void QX_Matrix::AddIndexToString(const char *value, int position)
{
    if (position < 0 || position >= m_IndexCount)
        return HostError("AddIndexToString: index position out of range");
    m_PendingName->strs[position] = value ? value : "";
}

void QX_Matrix::CancelDependenceOnDeclaredSets()
{
    for (int k = 0; k < m_IndexCount; ++k) {
        QX_Set *set = m_DeclaredSets[k];
        m_DeclaredSets[k] = nullptr;
        // A set that has no extras has no dependents: nothing to take out, and
        // nothing allocated (a destructor calls this).
        QX_RecExtra *extra = set && zidaza::IsLive(set) ? set->m_Rec->Extra() : nullptr;
        if (!extra)
            continue;
        std::vector<QX_Containable *> &d = extra->dependents;
        d.erase(std::remove(d.begin(), d.end(), static_cast<QX_Containable *>(this)), d.end());
    }
}

bool QX_Matrix::ReadIndex(const char *&text, int &value, char terminator)
{
    if (!text)
        return false;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')))
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != terminator)
        return false;
    value = static_cast<int>(v);
    text = terminator ? end + 1 : end;
    return true;
}

// At most 127 characters, ended by the terminator; a longer index is refused
// whole rather than cut, and nothing is written when the read fails.
bool QX_Matrix::ReadIndex(const char *&text, char *value, char terminator)
{
    if (!text || !value)
        return false;
    const char *p = text;
    std::size_t n = 0;
    while (n < 128 && p[n] != terminator && p[n] != '\0')
        ++n;
    if (n == 0 || n >= 128 || p[n] != terminator)
        return false;
    std::memcpy(value, p, n);
    value[n] = '\0';
    text = terminator ? p + n + 1 : p + n;
    return true;
}

const char *QX_Matrix::QX_ContainerId() { return "Array MATRIX\tV7.2"; }

QX_Type *QX_Matrix::ElementAt(const char *indexText) const
{
    if (!indexText || !m_IndexValues)
        return nullptr;
    std::string text(indexText);
    long long flat = 0, total = 1;
    std::size_t start = 0;
    for (int k = 0; k < m_IndexCount; ++k) {
        std::size_t end = k == m_IndexCount - 1 ? text.size() : text.find(',', start);
        if (end == std::string::npos)
            return nullptr;
        std::string part = text.substr(start, end - start);
        start = end + 1;
        const QX_SetValue &values = m_IndexValues[k];
        int position;
        int found;
        if (IsStringIndex(values)) {
            found = values.SetContains(part.c_str(), position);
        } else {
            const char *p = part.c_str();
            int v;
            std::string terminated = part + ")";
            p = terminated.c_str();
            if (!ReadIndex(p, v, ')') || *p)
                return nullptr;
            found = values.SetContains(v, position);
        }
        if (!found)
            return nullptr;
        flat = flat * values.SetSize() + position;
        total *= values.SetSize();
    }
    if (total != m_Elements.Elements() || flat >= total)
        return nullptr;
    return m_Elements[static_cast<unsigned int>(flat)];
}

int QX_Matrix::IndexCount() const { return m_IndexCount; }
const QX_SetValue *QX_Matrix::IndexValues() const { return m_IndexValues; }

// ---------------------------------------------------------------------------
// One-index bases

QX_BASE_I::QX_BASE_I() : QX_Matrix(1, &m_Values) { m_Values.ResetType(QX_TypeIntIndex); }
QX_BASE_I::QX_BASE_I(const QX_BASE_I &o) : QX_Matrix(o), m_Values(o.m_Values) { m_IndexValues = &m_Values; }
QX_BASE_I &QX_BASE_I::operator=(const QX_BASE_I &o)
{
    QX_Matrix::operator=(o);
    m_Values = o.m_Values;
    return *this;
}
QX_BASE_I::~QX_BASE_I() {}

// The passes look up existing elements of index sets held as ranges, by far
// the most: such an element is found by its value's position alone, any
// other lookup the general way.
QX_Type *QX_BASE_I::Find(int index)
{
    int position;
    if (m_Values.RangePosition(index, position) && static_cast<unsigned int>(position) < m_Elements.Elements()) {
        if (QX_Type *element = m_Elements[static_cast<unsigned int>(position)]) {
            m_ElementOffset = position;
            return element;
        }
    }
    const IndexArg arg{false, index, nullptr};
    return FindTuple<1>(*this, &m_Values, &arg);
}

void QX_BASE_I::SetDim(QX_Set &set)
{
    CancelDependenceOnDeclaredSets();
    m_DeclaredSets[0] = &set;
    set.AddDependent(this);
}

int QX_BASE_I::NewElements() { return QX_Matrix::NewElements(); }

void QX_BASE_I::CreateMissingArrayElement(const char *text)
{
    int index;
    if (ReadIndex(text, index, ')'))
        Find(index);
}

QX_BASE_S::QX_BASE_S() : QX_Matrix(1, &m_Values) { m_Values.ResetType(QX_TypeStrIndex); }
QX_BASE_S::QX_BASE_S(const QX_BASE_S &o) : QX_Matrix(o), m_Values(o.m_Values) { m_IndexValues = &m_Values; }
QX_BASE_S &QX_BASE_S::operator=(const QX_BASE_S &o)
{
    QX_Matrix::operator=(o);
    m_Values = o.m_Values;
    return *this;
}
QX_BASE_S::~QX_BASE_S() {}

QX_Type *QX_BASE_S::Find(const char *index)
{
    IndexArg arg{true, 0, index ? index : ""};
    return FindTuple<1>(*this, &m_Values, &arg);
}

void QX_BASE_S::SetDim(QX_Set &set)
{
    CancelDependenceOnDeclaredSets();
    m_DeclaredSets[0] = &set;
    set.AddDependent(this);
}

int QX_BASE_S::NewElements() { return QX_Matrix::NewElements(); }

void QX_BASE_S::CreateMissingArrayElement(const char *text)
{
    char index[128];
    if (ReadIndex(text, index, ')'))
        Find(index);
}
