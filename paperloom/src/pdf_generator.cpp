/*
 * Generates a PDF with a new PdfBuilder for each call, so no page or font state carries over
 * between calls; the generator only keeps its settings.
 */
#include "pdf_generator.h"

#include <utility>

#include "pdf/cjk_font.h"
#include "pdf/fallback_font.h"
#include "pdf/pdf_builder.h"

namespace paperloom {

PdfGenerator::PdfGenerator(PdfSettings settings)
    : m_settings(std::move(settings))
{
}

QByteArray PdfGenerator::generate(const DocxDocument &document) const
{
    pdf::PdfBuilder builder(m_settings, &pdf::CjkFont::instance, &pdf::FallbackFont::instance);
    return builder.build(document);
}

} // namespace paperloom
