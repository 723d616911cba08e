#include "native/wire/client_codec.h"

namespace cfwire {

void Codec<QString>::write(WireSerializer& w, const QString& v)
{
    const QByteArray utf8 = v.toUtf8();
    w.writeString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString Codec<QString>::read(WireDeserializer& r)
{
    // Validated first: QString::fromUtf8 would silently replace bad bytes.
    const std::string_view utf8 = r.readUtf8();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace cfwire
