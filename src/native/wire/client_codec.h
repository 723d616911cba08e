#pragma once

// The application's strings and lists on the wire.

#include <QList>
#include <QString>

#include "native/wire/wire_codec.h"

namespace cfwire {

template <>
struct Codec<QString> {
    static void write(WireSerializer& w, const QString& v);
    static QString read(WireDeserializer& r);
};

template <typename T>
struct Codec<QList<T>> : ListCodec<QList<T>> {};

} // namespace cfwire
