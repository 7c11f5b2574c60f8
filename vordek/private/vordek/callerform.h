#pragma once
// How dwEnrollData carries the caller form, shared by the enrollment family and the USB store.
#include "automation/variant.h"
#include "vordek/enrollment.h"

namespace vordek {

// Whether a by-reference element has room for the whole caller form (anything else takes it).
bool outputFits(const automation::Variant &dwEnrollData);
// Into the element, the array the Variant holds (resized to 355, lower bound kept) or a new array.
void writeCallerForm(automation::Variant &dwEnrollData, const EnrollBytes &callerForm);
// The first 1,420 bytes of the array; the caller has checked it holds 355 elements.
void readCallerForm(const automation::IntArray &array, EnrollBytes &out);

} // namespace vordek
