#include "automation/variant.h"
#include "automation/error.h"

#include <limits>

namespace automation {

namespace {
[[noreturn]] void mismatch(const char *to) {
    throw AutomationError(ErrorCode::TypeMismatch, std::string("Type mismatch: cannot convert to ") + to);
}
[[noreturn]] void overflow() { throw AutomationError(ErrorCode::Overflow, "Overflow"); }

bool parseInt(const std::string &s, int64_t &out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size() && s[i] != ' '; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > (int64_t(1) << 40)) return false;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) return false;
    out = neg ? -v : v;
    return true;
}
} // namespace

const Variant &Variant::deref() const {
    if (auto *r = std::get_if<ByRef>(&v_); r && r->target) return *r->target;
    return *this;
}

Variant &Variant::deref() {
    if (auto *r = std::get_if<ByRef>(&v_); r && r->target) return *r->target;
    return *this;
}

bool Variant::toBool() const {
    const Variant &d = deref();
    switch (d.type()) {
    case VarType::Empty: return false;
    case VarType::Bool: return std::get<bool>(d.v_);
    case VarType::Int16: return std::get<int16_t>(d.v_) != 0;
    case VarType::Int32: return std::get<int32_t>(d.v_) != 0;
    case VarType::String: {
        const auto &s = std::get<std::string>(d.v_);
        if (s == "True" || s == "true") return true;
        if (s == "False" || s == "false") return false;
        int64_t v;
        if (parseInt(s, v)) return v != 0;
        mismatch("Boolean");
    }
    default: mismatch("Boolean");
    }
}

int32_t Variant::toInt32() const {
    const Variant &d = deref();
    switch (d.type()) {
    case VarType::Empty: return 0;
    case VarType::Bool: return std::get<bool>(d.v_) ? -1 : 0;
    case VarType::Int16: return std::get<int16_t>(d.v_);
    case VarType::Int32: return std::get<int32_t>(d.v_);
    case VarType::String: {
        int64_t v;
        if (!parseInt(std::get<std::string>(d.v_), v)) mismatch("Long");
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) overflow();
        return static_cast<int32_t>(v);
    }
    default: mismatch("Long");
    }
}

int16_t Variant::toInt16() const {
    int32_t v = toInt32();
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) overflow();
    return static_cast<int16_t>(v);
}

std::string Variant::toString() const {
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

const IntArray &Variant::toIntArray() const {
    const Variant &d = deref();
    if (auto *a = std::get_if<IntArray>(&d.v_)) return *a;
    throw AutomationError(ErrorCode::NotAnArray, "Invalid procedure call: the argument holds no array");
}

IntArray &Variant::toIntArray() {
    Variant &d = deref();
    if (auto *a = std::get_if<IntArray>(&d.v_)) return *a;
    throw AutomationError(ErrorCode::NotAnArray, "Invalid procedure call: the argument holds no array");
}

void Variant::assign(Variant value) {
    Variant &d = deref();
    d.v_ = std::move(value.deref().v_);
}

} // namespace automation
