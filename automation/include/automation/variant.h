#pragma once
// The value that crosses a late-bound call: empty, bool, 16/32-bit integers, string,
// a one-dimensional 32-bit integer array with its lower bound, a by-reference slot
// that points at another Variant (an out parameter), or a by-reference integer that is
// an element of a caller's array.
#include "automation/automation_export.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace automation {

struct IntArray {
    int32_t lowerBound = 0;
    std::vector<int32_t> data;
    bool operator==(const IntArray &) const = default;
};

class Variant;

// Points at the caller's own Variant; the callee writes through it.
struct ByRef {
    Variant *target = nullptr;
    bool operator==(const ByRef &) const = default;
};

// A by-reference 32-bit integer that is element `index` of the caller's array, as when a
// caller passes an array's first element: a callee that takes it as a block may write
// from there to the array's end, and no further.
struct ElementRef {
    IntArray *array = nullptr;
    std::size_t index = 0;
    bool operator==(const ElementRef &) const = default;
    // Elements from `index` to the end (0 for a null or stale reference).
    std::size_t room() const { return array && index < array->data.size() ? array->data.size() - index : 0; }
};

enum class VarType { Empty, Bool, Int16, Int32, String, IntArray, ByRef, ElementRef };

class AUTOMATION_EXPORT Variant {
public:
    Variant() = default;
    Variant(bool b)
        : v_(b)
    {}
    Variant(int16_t i)
        : v_(i)
    {}
    Variant(int32_t i)
        : v_(i)
    {}
    Variant(std::string s)
        : v_(std::move(s))
    {}
    Variant(const char *s)
        : v_(std::string(s))
    {}
    Variant(IntArray a)
        : v_(std::move(a))
    {}
    static Variant ref(Variant &target)
    {
        Variant v;
        v.v_ = ByRef{&target};
        return v;
    }

    static Variant element(IntArray &array, std::size_t index)
    {
        Variant v;
        v.v_ = ElementRef{&array, index};
        return v;
    }

    VarType type() const { return static_cast<VarType>(v_.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isByRef() const { return type() == VarType::ByRef; }

    // The value itself, following one by-reference level.
    const Variant &deref() const;
    Variant &deref();

    // Conversions as a late-bound call performs them; each throws AutomationError
    // (TypeMismatch or Overflow) where the value does not convert.
    bool toBool() const;
    int16_t toInt16() const;
    int32_t toInt32() const;
    std::string toString() const;
    const IntArray &toIntArray() const;
    IntArray &toIntArray();
    // The elements a block argument reaches: a whole array, or from an array's element (the
    // address of a block's first element, as a caller passes one) to the array's end; empty
    // for a stale element. Throws AutomationError (NotAnArray) for anything else.
    std::span<const int32_t> toIntBlock() const;
    std::span<int32_t> toIntBlock();
    // The element reference this Variant holds (following one by-reference level), or null.
    const ElementRef *elementRef() const;

    // Stores through a by-reference slot, or into this Variant when it is not one.
    void assign(Variant value);
    void clear() { v_ = std::monostate{}; }

    bool operator==(const Variant &o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, bool, int16_t, int32_t, std::string, IntArray, ByRef, ElementRef> v_;
};

} // namespace automation
