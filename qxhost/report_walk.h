// The walk of ForEachProperty (report.h).
#pragma once

namespace qxhost {

namespace detail {

// What kind of property the walk meets.
struct PropertyOf {
    enum Kind { Value, Link, Nothing } kind;
    const SUValue *value;          // Value
    const QX_Containable *target;  // Link: the target, or null
};

// Expects path to end with the name of p already, and leaves path as it found it, which the loops
// of the callers build on. The visitor gets this same buffer, so it must copy a path it wants to
// keep.
template <class Visit>
void VisitOne(const QX_Containable *p, std::string &path, Visit &visit)
{
    // The host's record tells what p was made as (no type search per element).
    const zidaza::Kind kind = zidaza::KindOf(p);
    // The held object is reported under the member's own path, with no extra step; an empty holder
    // reports nothing.
    if (kind == zidaza::Kind::Virtual) {
        auto *holder = static_cast<const QX_VirtualBase *>(p);
        if (holder->m_Object != nullptr)
            VisitOne(holder->m_Object, path, visit);
        return;
    }
    // A link is reported but not followed, so links that form a cycle cannot make the walk
    // endless.
    if (kind == zidaza::Kind::External) {
        visit(path, PropertyOf{PropertyOf::Link, nullptr, static_cast<const QX_ExternalBase *>(p)->m_Link});
        return;
    }
    if (kind == zidaza::Kind::Array) {
        auto *array = static_cast<const QX_Matrix *>(p);
        const std::size_t length = path.size();
        for (unsigned k = 0; k < array->m_Elements.Elements(); ++k) {
            const QX_Type *element = array->m_Elements[k];
            if (element == nullptr)
                continue;
            // No dot goes in here, unlike before a child's name below.
            path.append(element->Name());
            VisitOne(element, path, visit);
            path.resize(length);
        }
        return;
    }
    if (const QX_SetValue *value = zidaza::ValueOf(p)) {
        visit(path, PropertyOf{PropertyOf::Value, value, nullptr});
        return;
    }
    // A property with neither value nor children is still reported.
    if (zidaza::Properties(p).empty()) {
        visit(path, PropertyOf{PropertyOf::Nothing, nullptr, nullptr});
        return;
    }
    // With path "a" and child "b": "a." is kept as the stem, "a.b" is visited, resize gives "a."
    // and pop_back "a".
    path += '.';
    const std::size_t length = path.size();
    for (const QX_Containable *child : zidaza::Properties(p)) {
        path.append(child->Name());
        VisitOne(child, path, visit);
        path.resize(length);
    }
    path.pop_back();
}

}  // namespace detail

template <class Visit>
void ForEachProperty(const QX_Containable *object, std::string &path, Visit &&visit)
{
    for (const QX_Containable *p : zidaza::Properties(object)) {
        path.assign(p->Name());
        detail::VisitOne(p, path, visit);
    }
}

}  // namespace qxhost
