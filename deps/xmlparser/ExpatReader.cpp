#include "ExpatReader.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "expat.h"

namespace xmlparser {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using UniqueParser = std::unique_ptr<XML_ParserStruct, ParserFree>;

// expat's wide text in a reason, up to the form feed that ends an entity's
// name in its context.
std::string ascii(const XML_Char* text, std::size_t limit) {
    if (text == nullptr) return std::string();
    const std::wstring_view whole(text);
    return asciiShown(whole.substr(0, whole.find(L'\f')), limit);
}

// The plain document being written, and the text gathered until the next
// markup, so that text, CDATA sections and the text of entities beside one
// another become one text node.
class PlainWriter {
public:
    PlainWriter(XML_Parser parser, const DocumentText& text, IdAttributes& ids)
        : m_parser(parser), m_text(text), m_ids(ids) {}

    void startElement(const XML_Char* name, const XML_Char** attributes) {
        guarded([&] {
            flushText();
            m_out += L'<';
            m_out += name;
            noteName(name, false);
            for (; attributes[0] != nullptr; attributes += 2) {
                noteName(attributes[0], true);
                m_out += L' ';
                m_out += attributes[0];
                m_out += L"=\"";
                escape(attributes[1], true);
                m_out += L'"';
            }
            m_out += L'>';
        });
    }
    void endElement(const XML_Char* name) {
        guarded([&] {
            flushText();
            m_out += L"</";
            m_out += name;
            m_out += L'>';
        });
    }
    void text(const XML_Char* text, int length) {
        guarded([&] { m_pending.append(text, static_cast<std::size_t>(length)); });
    }
    void documentType(bool inside) { m_inDocumentType = inside; }
    void attributeDeclared(const XML_Char* element, const XML_Char* attribute, const XML_Char* type) {
        guarded([&] { m_ids.declare(element, attribute, std::wstring(type) == L"ID"); });
    }
    // XML 1.0 knows the versions 1. and digits.
    void declaration(const XML_Char* version) {
        if (version == nullptr) return;
        bool known = version[0] == L'1' && version[1] == L'.' && version[2] != 0;
        for (const XML_Char* digit = version + 2; known && *digit != 0; ++digit) known = *digit >= L'0' && *digit <= L'9';
        if (known) return;
        refuse(refusal(XPATH_NOT_WELL_FORMED, "the XML declaration gives the version " + ascii(version, 20) +
                                                  ", where XML 1.0 has 1. and digits"));
    }
    // The external subset is left unread, as XML 1.0 allows; a parameter
    // entity declared outside the document is refused, since declarations
    // that the document relies on may be in it.
    bool externalEntity(const XML_Char* context) {
        if (context != nullptr) {
            entityNotRead(context);
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(m_parser)) / sizeof(wchar_t);
        if (at >= m_text.length() || m_text.data()[at] != L'%') return true;
        std::wstring name;
        for (std::size_t i = at + 1; i < m_text.length() && m_text.data()[i] != L';' && name.size() < 40; ++i)
            name += m_text.data()[i];
        refuse(refusal(XPATH_ENTITY_NOT_REPLACED,
                       "the parameter entity " + ascii(name.c_str(), 40) + " is declared outside the document, which is never read"));
        return false;
    }
    void comment(const XML_Char* text) {
        if (m_inDocumentType) return;
        guarded([&] {
            flushText();
            m_out += L"<!--";
            m_out += text;
            m_out += L"-->";
        });
    }
    void instruction(const XML_Char* target, const XML_Char* data) {
        if (m_inDocumentType) return;
        guarded([&] {
            flushText();
            m_out += L"<?";
            m_out += target;
            noteName(target, false);
            if (data[0] != 0) {
                m_out += L' ';
                m_out += data;
            }
            m_out += L"?>";
        });
    }
    // An entity we never read: one declared outside the document, or
    // referred to where the declarations that might define it were not read.
    void entityNotRead(const XML_Char* name) {
        refuse(refusal(XPATH_ENTITY_NOT_REPLACED,
                       "the entity " + ascii(name, 40) + " is defined outside the document, which is never read"));
    }

    const OpenOutcome& refused() const { return m_refusal; }
    bool namespaced() const { return m_namespaced; }
    const std::wstring& written() const { return m_out; }

private:
    void noteName(const XML_Char* name, bool attribute) {
        if (m_namespaced) return;
        const std::wstring_view seen(name);
        m_namespaced = seen.find(L':') != std::wstring_view::npos || (attribute && seen == L"xmlns");
    }
    void refuse(OpenOutcome outcome) {
        if (!m_refusal.ok()) return;
        m_refusal = std::move(outcome);
        XML_StopParser(m_parser, XML_FALSE);
    }
    template <typename Write>
    void guarded(Write write) {
        if (!m_refusal.ok()) return;
        try {
            write();
        } catch (const std::bad_alloc&) {
            m_refusal = outOfMemory();
            XML_StopParser(m_parser, XML_FALSE);
        }
    }
    void flushText() {
        escape(m_pending.c_str(), false);
        m_pending.clear();
    }
    // As pugixml reads it back: markup characters as references, and in an
    // attribute the spaces it would make plain spaces.
    void escape(const XML_Char* text, bool attribute) {
        for (; *text != 0; ++text) {
            switch (*text) {
            case L'&': m_out += L"&amp;"; break;
            case L'<': m_out += L"&lt;"; break;
            case L'>': m_out += L"&gt;"; break;
            case L'"': m_out += attribute ? L"&quot;" : L"\""; break;
            case L'\r': m_out += L"&#13;"; break;
            case L'\n': m_out += attribute ? L"&#10;" : L"\n"; break;
            case L'\t': m_out += attribute ? L"&#9;" : L"\t"; break;
            default: m_out += *text;
            }
        }
    }
    XML_Parser m_parser;
    const DocumentText& m_text;
    IdAttributes& m_ids;
    std::wstring m_out;
    std::wstring m_pending;
    OpenOutcome m_refusal;
    bool m_inDocumentType = false;
    bool m_namespaced = false;
};

PlainWriter& writer(void* data) { return *static_cast<PlainWriter*>(data); }

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    writer(data).startElement(name, attributes);
}
void XMLCALL onEnd(void* data, const XML_Char* name) { writer(data).endElement(name); }
void XMLCALL onText(void* data, const XML_Char* text, int length) { writer(data).text(text, length); }
void XMLCALL onComment(void* data, const XML_Char* text) { writer(data).comment(text); }
void XMLCALL onInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    writer(data).instruction(target, text);
}
void XMLCALL onSkippedEntity(void* data, const XML_Char* name, int isParameterEntity) {
    // A parameter entity not read leaves declarations unknown, which the
    // entities used later report; a general one leaves a hole in the text.
    if (!isParameterEntity) writer(data).entityNotRead(name);
}
int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*, const XML_Char*,
                             const XML_Char*) {
    // context is a general entity's name, null for a parameter entity and
    // the external subset; the parser's user data is the writer.
    return writer(XML_GetUserData(parser)).externalEntity(context) ? XML_STATUS_OK : XML_STATUS_ERROR;
}
void XMLCALL onDocumentTypeStart(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    writer(data).documentType(true);
}
void XMLCALL onDocumentTypeEnd(void* data) { writer(data).documentType(false); }
void XMLCALL onAttributeDeclared(void* data, const XML_Char* element, const XML_Char* attribute, const XML_Char* type,
                                 const XML_Char*, int) {
    writer(data).attributeDeclared(element, attribute, type);
}
void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int) { writer(data).declaration(version); }

}  // namespace

OpenOutcome readWithExpat(const DocumentText& text, DocumentText& plain, IdAttributes& ids, bool& namespaced) {
    // The text is handed over as UTF-16: the declaration's encoding, which
    // it was decoded from, is then not read again.
    UniqueParser parser(XML_ParserCreate(L"UTF-16LE"));
    if (!parser) return outOfMemory();
    PlainWriter out(parser.get(), text, ids);
    XML_SetUserData(parser.get(), &out);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetCommentHandler(parser.get(), onComment);
    XML_SetProcessingInstructionHandler(parser.get(), onInstruction);
    XML_SetSkippedEntityHandler(parser.get(), onSkippedEntity);
    XML_SetExternalEntityRefHandler(parser.get(), onExternalEntity);
    XML_SetDoctypeDeclHandler(parser.get(), onDocumentTypeStart, onDocumentTypeEnd);
    XML_SetAttlistDeclHandler(parser.get(), onAttributeDeclared);
    XML_SetXmlDeclHandler(parser.get(), onDeclaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_ALWAYS);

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
    namespaced = out.namespaced();
    if (status == XML_STATUS_OK && out.refused().ok())
        return plain.assign(out.written().data(), out.written().size());

    if (!out.refused().ok()) {
        OpenOutcome outcome = out.refused();
        if (outcome.offset == OpenOutcome::kNoPlace)
            outcome.offset = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser.get())) / sizeof(wchar_t);
        return outcome;
    }
    const XML_Error error = XML_GetErrorCode(parser.get());
    if (error == XML_ERROR_NO_MEMORY) return outOfMemory();
    const std::size_t offset = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser.get())) / sizeof(wchar_t);
    if (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
        return refusal(XPATH_ENTITY_NOT_REPLACED, "its entities expand to more than a hundred times the document", offset);
    return refusal(XPATH_NOT_WELL_FORMED, ascii(XML_ErrorString(error), 120), offset);
}

}  // namespace xmlparser
