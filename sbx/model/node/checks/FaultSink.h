// Where the controller's configuration checks append what they find.
#pragma once

#include "values/QErrorList.h"

class FaultSink {
public:
    explicit FaultSink(QErrorList* list) : list_(list) {}
    void Append(const QError& error) {
        if (list_ != nullptr) list_->Add(error);
    }

private:
    QErrorList* list_;  // not owned
};
