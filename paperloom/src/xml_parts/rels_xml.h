/*
 * Declares the text builders for the package and document relationship parts.
 */
#pragma once

#include <QString>

namespace paperloom::RelsXml {

QString generateMainRels();
QString generateDocumentRels(bool hasLists);

} // namespace paperloom::RelsXml
