#pragma once
// Every registered type record against the rules its readers rely on. Each
// area's tests call it, so records of later subsystems pass the same check.
#include <gtest/gtest.h>

#include "tavik/core/bind_check.h"

namespace tavik::test {

inline void ExpectConsistentRecords() {
    auto report = [](void*, const bind::TypeBinding& type, const bind::DataBinding* member, bind::RecordFault fault) {
        ADD_FAILURE() << (type.name ? type.name : "(unnamed)") << (member ? "::" : "")
                      << (member && member->name ? member->name : "") << ": " << bind::RecordFaultText(fault);
    };
    for (const bind::TypeBinding* type : bind::RegisteredTypes()) bind::CheckTypeBinding(*type, report);
}

}  // namespace tavik::test
