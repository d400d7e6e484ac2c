#pragma once

#include "Core/OvikError.h"

namespace ovik {

// Failures of the object store. `code` is one of the cases below.
class StoreError : public OvikError {
public:
    enum Code {
        openFailed = 1,         // the database could not be opened or set up
        incompatibleSchema = 2, // the file holds another schema version
        saveFailed = 3,         // a save was rolled back; the changes stay pending
        fetchFailed = 4,        // a read failed in the database
        invalidDescriptor = 5,  // a predicate or sort names an unknown property or a wrong value type
        readOnly = 6,           // the file exists but this process may not write it
        diskFull = 7,           // a save was rolled back for lack of room on the disk; the changes stay pending
    };

    StoreError(Code code, const QString& message)
        : OvikError(QStringLiteral("StoreError"), code, message) {}
};

} // namespace ovik
