#include "ExpatReader.h"

#include <climits>
#include <memory>
#include <new>
#include <string>

#include "expat.h"

namespace xmlparser {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using UniqueParser = std::unique_ptr<XML_ParserStruct, ParserFree>;

// The tree being built: the node that is open, and the text that is
// gathered until the next node, so that text, CDATA sections and the text
// of entities beside one another become one text node.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, pugi::xml_document& document) : m_parser(parser), m_open(document) {}

    void startElement(const XML_Char* name, const XML_Char** attributes) {
        flushText();
        pugi::xml_node element = m_open.append_child(pugi::node_element);
        if (!element || !element.set_name(name)) return outOfMemory();
        for (; attributes[0] != nullptr; attributes += 2) {
            pugi::xml_attribute attribute = element.append_attribute(attributes[0]);
            if (!attribute || !attribute.set_value(attributes[1])) return outOfMemory();
        }
        m_open = element;
    }
    void endElement() {
        flushText();
        m_open = m_open.parent();
    }
    void text(const XML_Char* text, int length) {
        try {
            m_text.append(text, static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            outOfMemory();
        }
    }
    void comment(const XML_Char* text) {
        flushText();
        pugi::xml_node comment = m_open.append_child(pugi::node_comment);
        if (!comment || !comment.set_value(text)) outOfMemory();
    }
    void instruction(const XML_Char* target, const XML_Char* data) {
        flushText();
        pugi::xml_node instruction = m_open.append_child(pugi::node_pi);
        if (!instruction || !instruction.set_name(target) || !instruction.set_value(data)) outOfMemory();
    }
    // An entity we never read: one declared outside the document, or
    // referred to where the declarations that might define it were not read.
    void entityNotRead(const XML_Char* name) {
        m_refusal = refusal(XPATH_ENTITY_NOT_REPLACED, "the entity " + ascii(name) +
                                                           " is defined outside the document, which is never read");
        XML_StopParser(m_parser, XML_FALSE);
    }

    const OpenOutcome& refused() const { return m_refusal; }

private:
    void flushText() {
        if (m_text.empty()) return;
        pugi::xml_node text = m_open.append_child(pugi::node_pcdata);
        if (!text || !text.set_value(m_text.c_str())) return outOfMemory();
        m_text.clear();
    }
    void outOfMemory() {
        if (m_refusal.ok()) m_refusal = refusal(XPATH_NO_MEMORY, "the document does not fit in memory");
        XML_StopParser(m_parser, XML_FALSE);
    }
    static std::string ascii(const XML_Char* name) {
        std::string text;
        for (; *name != 0 && text.size() < 40; ++name) text += *name < 0x80 ? static_cast<char>(*name) : '?';
        return text;
    }

    XML_Parser m_parser;
    pugi::xml_node m_open;
    std::wstring m_text;
    OpenOutcome m_refusal;
};

TreeBuilder& builder(void* data) { return *static_cast<TreeBuilder*>(data); }

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    builder(data).startElement(name, attributes);
}
void XMLCALL onEnd(void* data, const XML_Char*) { builder(data).endElement(); }
void XMLCALL onText(void* data, const XML_Char* text, int length) { builder(data).text(text, length); }
void XMLCALL onComment(void* data, const XML_Char* text) { builder(data).comment(text); }
void XMLCALL onInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    builder(data).instruction(target, text);
}
void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int isParameterEntity) {
    // A parameter entity not read leaves declarations unknown, which the
    // entities used later report; a general one leaves a hole in the text.
    if (!isParameterEntity) builder(data).entityNotRead(name);
}
int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*, const XML_Char*,
                             const XML_Char*) {
    // context is the entity's name; the handler's data is the builder.
    builder(XML_GetUserData(parser)).entityNotRead(context != nullptr ? context : L"");
    return XML_STATUS_ERROR;
}

std::string errorText(XML_Error error) {
    std::string text;
    for (const XML_LChar* at = XML_ErrorString(error); at != nullptr && *at != 0; ++at)
        text += *at < 0x80 ? static_cast<char>(*at) : '?';
    return text;
}

}  // namespace

OpenOutcome readWithExpat(const DocumentText& text, pugi::xml_document& document) {
    // The text is handed over as UTF-16: the declaration's encoding, which
    // it was decoded from, is then not read again.
    UniqueParser parser(XML_ParserCreate(L"UTF-16LE"));
    if (!parser) return refusal(XPATH_NO_MEMORY, "the document does not fit in memory");
    TreeBuilder tree(parser.get(), document);
    XML_SetUserData(parser.get(), &tree);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetCommentHandler(parser.get(), onComment);
    XML_SetProcessingInstructionHandler(parser.get(), onInstruction);
    XML_SetSkippedEntityHandler(parser.get(), onSkippedEntity);
    XML_SetExternalEntityRefHandler(parser.get(), onExternalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // In pieces that an int counts in bytes.
    const char* bytes = reinterpret_cast<const char*>(text.data());
    std::size_t left = text.length() * sizeof(wchar_t);
    constexpr std::size_t kPiece = std::size_t(1) << 26;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t piece = left < kPiece ? left : kPiece;
        left -= piece;
        status = XML_Parse(parser.get(), bytes, static_cast<int>(piece), left == 0 ? XML_TRUE : XML_FALSE);
        bytes += piece;
    } while (status == XML_STATUS_OK && left > 0);
    if (status == XML_STATUS_OK) return OpenOutcome();

    if (!tree.refused().ok()) {
        OpenOutcome outcome = tree.refused();
        if (outcome.status == XPATH_ENTITY_NOT_REPLACED)
            outcome.offset = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser.get())) / sizeof(wchar_t);
        return outcome;
    }
    const XML_Error error = XML_GetErrorCode(parser.get());
    if (error == XML_ERROR_NO_MEMORY) return refusal(XPATH_NO_MEMORY, "the document does not fit in memory");
    const std::size_t offset = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser.get())) / sizeof(wchar_t);
    if (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
        return refusal(XPATH_ENTITY_NOT_REPLACED, "its entities expand to more than a hundred times the document", offset);
    return refusal(XPATH_NOT_WELL_FORMED, errorText(error), offset);
}

}  // namespace xmlparser
