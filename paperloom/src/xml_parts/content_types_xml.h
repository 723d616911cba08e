/*
 * Declares the writer of the package's content-types part.
 */
#pragma once

#include <QString>

namespace paperloom::ContentTypesXml {

QString generate(bool hasLists);

} // namespace paperloom::ContentTypesXml
