/*
 * Converts a variant holding nothing, a Boolean, a 16- or 32-bit integer, text or a reference to
 * an array element into the type a caller asks for, and throws AutomationError when that cannot be
 * done. Conversions look through deref() first, so a by-reference variant answers with its
 * target's value. Text goes through parseInt, whose three outcomes let the callers tell a type
 * mismatch from an overflow. assign() works in the other direction: it passes through the same
 * deref() and stores into the referenced variant or array element.
 */
#include "automation/variant.h"

#include "automation/error.h"

#include <limits>

namespace automation {

namespace {
[[noreturn]] void mismatch(const char *to)
{
    throw AutomationError(ErrorCode::TypeMismatch, std::string("Type mismatch: cannot convert to ") + to);
}
[[noreturn]] void overflow() { throw AutomationError(ErrorCode::Overflow, "Overflow"); }

enum class Parse { Ok, NotANumber, TooBig };

// Optional spaces, an optional sign, at least one digit, optional spaces. A number too
// long for any integer is an overflow, not a type mismatch.
Parse parseInt(const std::string &s, int64_t &out)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    bool tooBig = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Digits are taken in only while v is at most 2^40, so v stays below about 1.1e13 and the
        // multiplication cannot overflow. Leading zeros leave v at 0 and do not count towards the
        // limit.
        if (v <= (int64_t(1) << 40))
            v = v * 10 + (s[i] - '0');
        else
            tooBig = true;
    }
    if (i == digits)
        return Parse::NotANumber;
    while (i < s.size() && s[i] == ' ')
        ++i;
    // Checked before tooBig, so a long run of digits followed by a letter is a mismatch and not an
    // overflow.
    if (i != s.size())
        return Parse::NotANumber;
    if (tooBig)
        return Parse::TooBig;
    // out is written only for Ok; after the other two results the caller must not read it.
    out = neg ? -v : v;
    return Parse::Ok;
}
} // namespace

const Variant &Variant::deref() const
{
    // Follows one reference only. A ByRef without a target yields the variant itself.
    if (auto *r = std::get_if<ByRef>(&v_); r && r->target)
        return *r->target;
    return *this;
}

Variant &Variant::deref()
{
    if (auto *r = std::get_if<ByRef>(&v_); r && r->target)
        return *r->target;
    return *this;
}

bool Variant::toBool() const
{
    const Variant &d = deref();
    switch (d.type()) {
    case VarType::Empty: return false;
    case VarType::Bool: return std::get<bool>(d.v_);
    case VarType::Int16: return std::get<int16_t>(d.v_) != 0;
    case VarType::Int32: return std::get<int32_t>(d.v_) != 0;
    case VarType::ElementRef: return d.toInt32() != 0;
    case VarType::String: {
        const auto &s = std::get<std::string>(d.v_);
        // Only these two spellings of each word count; "TRUE" goes on to parseInt and ends as a
        // mismatch.
        if (s == "True" || s == "true")
            return true;
        if (s == "False" || s == "false")
            return false;
        int64_t v;
        switch (parseInt(s, v)) {
        case Parse::Ok: return v != 0;
        case Parse::TooBig: return true; // any nonzero number is true
        case Parse::NotANumber: break;
        }
        mismatch("Boolean");
    }
    default: mismatch("Boolean");
    }
}

int32_t Variant::toInt32() const
{
    const Variant &d = deref();
    switch (d.type()) {
    case VarType::Empty: return 0;
    // True is -1, all bits set, and not 1.
    case VarType::Bool: return std::get<bool>(d.v_) ? -1 : 0;
    case VarType::Int16: return std::get<int16_t>(d.v_);
    case VarType::Int32: return std::get<int32_t>(d.v_);
    case VarType::ElementRef: {
        const ElementRef &e = std::get<ElementRef>(d.v_);
        if (e.room() == 0)
            mismatch("Long");
        return e.array->data[e.index];
    }
    case VarType::String: {
        int64_t v = 0;
        switch (parseInt(std::get<std::string>(d.v_), v)) {
        case Parse::Ok: break;
        // overflow() and mismatch() do not return, so these cases cannot run into each other.
        case Parse::TooBig: overflow();
        case Parse::NotANumber: mismatch("Long");
        }
        // parseInt accepts more than 32 bits: "2147483648" arrives here as Ok and overflows.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            overflow();
        return static_cast<int32_t>(v);
    }
    default: mismatch("Long");
    }
}

int16_t Variant::toInt16() const
{
    // The range is checked twice: 70000 passes toInt32 and overflows here, while a larger text
    // such as "3000000000" already throws inside toInt32.
    int32_t v = toInt32();
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        overflow();
    return static_cast<int16_t>(v);
}

std::string Variant::toString() const
{
    const Variant &d = deref();
    switch (d.type()) {
    case VarType::Empty: return {};
    case VarType::Bool: return std::get<bool>(d.v_) ? "True" : "False";
    case VarType::Int16: return std::to_string(std::get<int16_t>(d.v_));
    case VarType::Int32: return std::to_string(std::get<int32_t>(d.v_));
    case VarType::String: return std::get<std::string>(d.v_);
    default: mismatch("String");
    }
}

const IntArray &Variant::toIntArray() const
{
    const Variant &d = deref();
    if (auto *a = std::get_if<IntArray>(&d.v_))
        return *a;
    throw AutomationError(ErrorCode::NotAnArray, "Invalid procedure call: the argument holds no array");
}

IntArray &Variant::toIntArray()
{
    Variant &d = deref();
    if (auto *a = std::get_if<IntArray>(&d.v_))
        return *a;
    throw AutomationError(ErrorCode::NotAnArray, "Invalid procedure call: the argument holds no array");
}

std::span<const int32_t> Variant::toIntBlock() const
{
    // The block runs from the referenced element to the end of its array: index 3 of 10 elements
    // gives 7. With no room it is empty; a variant that is no element reference must hold an
    // array, or toIntArray throws.
    if (const ElementRef *e = elementRef())
        return e->room() == 0 ? std::span<const int32_t>() : std::span<const int32_t>(e->array->data).subspan(e->index);
    return toIntArray().data;
}

std::span<int32_t> Variant::toIntBlock()
{
    if (const ElementRef *e = elementRef())
        return e->room() == 0 ? std::span<int32_t>() : std::span<int32_t>(e->array->data).subspan(e->index);
    return toIntArray().data;
}

const ElementRef *Variant::elementRef() const { return std::get_if<ElementRef>(&deref().v_); }

void Variant::assign(Variant value)
{
    Variant &d = deref();
    if (auto *e = std::get_if<ElementRef>(&d.v_)) {
        // Stores into the caller's element, converted as a by-reference integer takes it.
        if (e->room() == 0)
            mismatch("Long");
        // The conversion runs before the store, so a value that cannot become an integer throws
        // and leaves the element as it was.
        e->array->data[e->index] = value.toInt32();
        return;
    }
    d.v_ = std::move(value.deref().v_);
}

} // namespace automation
