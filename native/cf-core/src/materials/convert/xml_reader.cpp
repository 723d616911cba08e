/*
 * Wraps libxml2's streaming text reader over one XML part in memory and turns its nodes into
 * start, end, text and done events, keyed by local name. The constructor opens the reader. next()
 * advances and copies the current element's name. attribute(), text() and skipElement() act on the
 * node next() last stopped at. An empty element's start sets m_pendingEnd, so the following next()
 * or skipElement() yields its end without reading. Failures throw ConversionFailure naming the
 * part.
 */
#include "materials/convert/xml_reader.h"

#include <climits>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "materials/convert/conversion_failure.h"

namespace cfcore::convert {

namespace {

// Turns the opaque pointer kept in the header back into libxml2's reader type.
xmlTextReaderPtr readerOf(void* reader)
{
    return static_cast<xmlTextReaderPtr>(reader);
}

// A null string from libxml2 becomes an empty view; the view points into memory the reader holds,
// so it must be copied before the reader moves.
std::string_view viewOf(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

} // namespace

XmlReader::XmlReader(std::string_view xml, std::string partName)
    : m_partName(std::move(partName))
{
    // Once, before readers run on several threads at a time.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // xmlReaderForMemory takes the length as int, so a longer part is refused here rather than cut
    // short by the cast below.
    if (xml.size() > static_cast<std::size_t>(INT_MAX))
        throw ConversionFailure("文档内容过大：" + m_partName);
    // NONET keeps parsing off the network, NOERROR and NOWARNING silence libxml2's own reports
    // because failures surface as ConversionFailure instead, and NOCDATA delivers CDATA sections
    // as plain text.
    m_reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    if (!m_reader)
        throw ConversionFailure("无法读取文档内容：" + m_partName);
}

XmlReader::~XmlReader()
{
    xmlFreeTextReader(readerOf(m_reader));
}

XmlReader::Event XmlReader::next()
{
    xmlTextReaderPtr reader = readerOf(m_reader);
    // An empty element such as <br/> has no end node: its start set this flag, so this call
    // returns the end without reading, and m_name still holds the start's name.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return Event::end;
    }
    for (;;) {
        // A result of 1 means a node was read, 0 the end of input, and below 0 a parse error.
        const int rc = xmlTextReaderRead(reader);
        if (rc == 0)
            return Event::done;
        if (rc < 0)
            throw ConversionFailure("文档内容已损坏：" + m_partName);
        // Comments, processing instructions and other node kinds reach default, and the loop reads
        // on.
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT:
            m_name = std::string(viewOf(xmlTextReaderConstLocalName(reader)));
            m_pendingEnd = xmlTextReaderIsEmptyElement(reader) == 1;
            return Event::start;
        case XML_READER_TYPE_END_ELEMENT:
            m_name = std::string(viewOf(xmlTextReaderConstLocalName(reader)));
            return Event::end;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            return Event::text;
        default:
            break;
        }
    }
}

std::string_view XmlReader::name() const
{
    return m_name;
}

std::optional<std::string> XmlReader::attribute(std::string_view localName, bool namespaced) const
{
    xmlTextReaderPtr reader = readerOf(m_reader);
    std::optional<std::string> found;
    // Moving onto the attributes makes an attribute the reader's current node; it returns nullopt
    // when the element has none.
    if (xmlTextReaderMoveToFirstAttribute(reader) != 1)
        return found;
    do {
        if (viewOf(xmlTextReaderConstLocalName(reader)) != localName)
            continue;
        // With namespaced, an attribute without a namespace URI, such as a plain id, is passed
        // over, so r:id is found instead.
        if (namespaced && !xmlTextReaderConstNamespaceUri(reader))
            continue;
        found = std::string(viewOf(xmlTextReaderConstValue(reader)));
        break;
    } while (xmlTextReaderMoveToNextAttribute(reader) == 1);
    // Runs on every path past the first move, so later name(), text() and next() calls continue
    // from the element itself.
    xmlTextReaderMoveToElement(reader);
    return found;
}

std::string_view XmlReader::text() const
{
    return viewOf(xmlTextReaderConstValue(readerOf(m_reader)));
}

int smallNumberOr(const std::optional<std::string>& value, int fallback)
{
    // Accepts one to three ASCII digits only, so results lie in 0 to 999: "007" gives 7, while "",
    // "-1", "1.5" or "1000" give fallback.
    if (!value || value->empty() || value->size() > 3)
        return fallback;
    int number = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return fallback;
        number = number * 10 + (c - '0');
    }
    return number;
}

void XmlReader::skipElement()
{
    // An empty element holds nothing: dropping its pending end is moving past it.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return;
    }
    // Depth counts open elements from the current one. For <a><b/></a> from a's start, b's start
    // makes 2, b's end 1, and a's end 0. Running out of input first simply returns.
    for (int depth = 1; depth > 0;) {
        const Event event = next();
        if (event == Event::done)
            return;
        if (event == Event::start)
            ++depth;
        else if (event == Event::end)
            --depth;
    }
}

} // namespace cfcore::convert
