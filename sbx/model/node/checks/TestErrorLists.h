// What tests read of an error list: its codes in order, and its errors of one code.
#pragma once

#include <vector>

#include "values/QErrorList.h"

namespace error_list_test {

inline std::vector<int> CodesOf(const QErrorList& list) {
    std::vector<int> codes;
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it) codes.push_back(it.Current()->GetCode());
    return codes;
}

inline std::vector<QError> ErrorsOf(const QErrorList& list, int code) {
    std::vector<QError> found;
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
        if (it.Current()->GetCode() == code) found.push_back(*it.Current());
    return found;
}

}  // namespace error_list_test
