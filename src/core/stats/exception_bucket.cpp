/*
 * Turns the type of a thrown object into a short bucket string. exceptionBucket rethrows to read
 * the type of the current exception, demangledTypeName makes its name readable, and
 * exceptionBucketOfTypeName filters and caps the characters.
 */
#include "core/stats/exception_bucket.h"

#include <cstdlib>
#include <memory>

#include <cxxabi.h>

#include <QList>

namespace cf {

namespace {

constexpr int kMaxBucketLength = 64;

bool isAsciiLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool isKept(char32_t c)
{
    return isAsciiLetter(c) || (c >= U'0' && c <= U'9') || c == U'_' || c == U':' || c == U'.';
}

} // namespace

QString demangledTypeName(const char* mangledName)
{
    if (!mangledName)
        return {};
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed here with std::free; status 0 means it
    // succeeded.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status),
                                                          &std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromUtf8(mangledName);
}

QString exceptionBucketOfTypeName(const QString& typeName)
{
    qsizetype start = 0;
    // Leading underscores are skipped before anything is kept, so "__Foo" gives "Foo".
    while (start < typeName.size() && typeName.at(start) == QLatin1Char('_'))
        ++start;
    QString bucket;
    for (const char32_t c : typeName.mid(start).toUcs4()) {
        // The cap counts kept characters only: dropped ones, such as "<" or spaces, do not use up
        // the 64.
        if (bucket.size() >= kMaxBucketLength)
            break;
        if (isKept(c))
            bucket += QChar(static_cast<char16_t>(c));
    }
    // A name whose first kept character is a digit, ":" or ".", or that keeps nothing at all,
    // gives "unknown".
    if (bucket.isEmpty() || !isAsciiLetter(bucket.at(0).unicode()))
        return QStringLiteral("unknown");
    return bucket;
}

QString exceptionBucket(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown");
    const std::type_info* type = nullptr;
    try {
        // Rethrowing inside the try makes the exception current, so the handler can read its type;
        // a null type gives an empty name and thus "unknown".
        std::rethrow_exception(error);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    return exceptionBucketOfTypeName(type ? demangledTypeName(type->name()) : QString());
}

} // namespace cf
