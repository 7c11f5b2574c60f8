#pragma once
// DISPID -> member table for late-bound hosts. Each control builds one and keeps its
// identifiers fixed; the typed C++ API stays the primary way to call it.
#include "automation/variant.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace automation {

using DispId = int32_t;

enum class MemberKind { Method, PropertyGet, PropertyPut };

// Arguments arrive in declaration order; out parameters are by-reference Variants.
using Invoker = std::function<Variant(std::vector<Variant> &args)>;

struct Member {
    DispId id = 0;
    std::string name;
    MemberKind kind = MemberKind::Method;
    int argCount = 0; // exact count the invoker expects (a property put takes 1)
    Invoker invoke;
};

class AUTOMATION_EXPORT DispatchTable {
public:
    // Throws std::logic_error when the same (id, kind) is added twice.
    void add(Member m);

    const Member *find(DispId id, MemberKind kind) const;
    // Identifier of a name (case-sensitive), or nullptr-like -1 through ok=false.
    bool idOfName(const std::string &name, DispId &id) const;
    std::vector<const Member *> members() const;

    // Calls the member; MemberNotFound or WrongArgumentCount as AutomationError.
    Variant invoke(DispId id, MemberKind kind, std::vector<Variant> &args) const;
    Variant get(DispId id) const;
    void put(DispId id, Variant value) const;

private:
    std::map<std::pair<DispId, int>, Member> members_;
};

} // namespace automation
