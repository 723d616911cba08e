/*
 * Gives the abstract generator's virtual destructor its single out-of-line definition.
 */
#include "document_generator.h"

namespace paperloom {

DocumentGenerator::~DocumentGenerator() = default;

} // namespace paperloom
