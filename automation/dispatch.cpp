/*
 * Keeps a control's members in a map keyed by identifier and kind, and routes late-bound calls
 * through it. get and put wrap their value in an argument list and go through invoke, which makes
 * the checks before the member's function runs.
 */
#include "automation/dispatch.h"

#include "automation/error.h"

#include <stdexcept>

namespace automation {

void DispatchTable::add(Member m)
{
    // The key must be built before m is moved into the map. Kind is part of it, so identifier 5
    // can hold both a getter {5, 1} and a setter {5, 2}.
    auto key = std::make_pair(m.id, static_cast<int>(m.kind));
    if (members_.count(key))
        throw std::logic_error("duplicate DISPID " + std::to_string(m.id) + " for " + m.name);
    members_.emplace(key, std::move(m));
}

const Member *DispatchTable::find(DispId id, MemberKind kind) const
{
    auto it = members_.find({id, static_cast<int>(kind)});
    return it == members_.end() ? nullptr : &it->second;
}

bool DispatchTable::idOfName(const std::string &name, DispId &id) const
{
    // Goes in key order, so a name used under several identifiers gives the lowest one; id stays
    // untouched when nothing matches.
    for (const auto &[key, m] : members_) {
        if (m.name == name) {
            id = m.id;
            return true;
        }
    }
    return false;
}

std::vector<const Member *> DispatchTable::members() const
{
    std::vector<const Member *> out;
    // The pointers refer to the map's own entries, which later calls to add do not move.
    for (const auto &[key, m] : members_)
        out.push_back(&m);
    return out;
}

Variant DispatchTable::invoke(DispId id, MemberKind kind, std::vector<Variant> &args) const
{
    const Member *m = find(id, kind);
    if (!m || !m->invoke)
        throw AutomationError(ErrorCode::MemberNotFound,
                              "Object doesn't support this property or method: DISPID " + std::to_string(id));
    if (static_cast<int>(args.size()) != m->argCount)
        throw AutomationError(ErrorCode::WrongArgumentCount, "Wrong number of arguments for " + m->name);
    return m->invoke(args);
}

Variant DispatchTable::get(DispId id) const
{
    std::vector<Variant> none;
    return invoke(id, MemberKind::PropertyGet, none);
}

void DispatchTable::put(DispId id, Variant value) const
{
    std::vector<Variant> args{std::move(value)};
    invoke(id, MemberKind::PropertyPut, args);
}

} // namespace automation
