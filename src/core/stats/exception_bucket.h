#pragma once

#include <exception>
#include <typeinfo>

#include <QString>

namespace cf {

// The class name of a thrown object as a safe dimension value: the
// demangled name of its runtime type, leading underscores dropped, only
// A-Z, a-z, 0-9, "_", ":" and "." kept, at most 64 of them; "unknown"
// unless the result begins with a letter (also for a null pointer).
QString exceptionBucket(std::exception_ptr error);

// The same for a type name that is readable already ("cf::ApiError").
QString exceptionBucketOfTypeName(const QString& typeName);

// "cf::ApiError" for typeid(cf::ApiError).name(); the name itself when it
// does not demangle.
QString demangledTypeName(const char* mangledName);

} // namespace cf
