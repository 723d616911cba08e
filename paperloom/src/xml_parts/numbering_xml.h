/*
 * Declares the numbering writer and the two abstract-numbering writers it uses, one for bullets,
 * one for counted lists.
 */
#pragma once

#include <QString>

namespace paperloom::NumberingXml {

QString generate();
void writeAbstractNum(QString &out, int abstractNumId, const QString &symbol, const QString &symbolFont);
void writeAbstractNumDecimal(QString &out, int abstractNumId, const QString &numFmt, const QString &pattern);

} // namespace paperloom::NumberingXml
