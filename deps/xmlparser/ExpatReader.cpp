#include "ExpatReader.h"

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

// expat's wide text in a reason, which is ASCII: at most limit characters,
// up to the form feed that ends an entity's name in its context.
template <typename Char>
std::string ascii(const Char* text, std::size_t limit) {
    std::string out;
    for (; text != nullptr && *text != 0 && *text != L'\f' && out.size() < limit; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// The plain document being written, and the text gathered until the next
// markup, so that text, CDATA sections and the text of entities beside one
// another become one text node.
class PlainWriter {
public:
    explicit PlainWriter(XML_Parser parser) : m_parser(parser) {}

    void startElement(const XML_Char* name, const XML_Char** attributes) {
        guarded([&] {
            flushText();
            m_out += L'<';
            m_out += name;
            for (; attributes[0] != nullptr; attributes += 2) {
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
        guarded([&] { m_text.append(text, static_cast<std::size_t>(length)); });
    }
    void comment(const XML_Char* text) {
        guarded([&] {
            flushText();
            m_out += L"<!--";
            m_out += text;
            m_out += L"-->";
        });
    }
    void instruction(const XML_Char* target, const XML_Char* data) {
        guarded([&] {
            flushText();
            m_out += L"<?";
            m_out += target;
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
        m_refusal = refusal(XPATH_ENTITY_NOT_REPLACED, "the entity " + ascii(name, 40) +
                                                           " is defined outside the document, which is never read");
        XML_StopParser(m_parser, XML_FALSE);
    }

    const OpenOutcome& refused() const { return m_refusal; }
    const std::wstring& written() const { return m_out; }

private:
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
        escape(m_text.c_str(), false);
        m_text.clear();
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
    std::wstring m_out;
    std::wstring m_text;
    OpenOutcome m_refusal;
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
    // context is the entity's name; the parser's user data is the writer.
    writer(XML_GetUserData(parser)).entityNotRead(context);
    return XML_STATUS_ERROR;
}

}  // namespace

OpenOutcome readWithExpat(const DocumentText& text, DocumentText& plain) {
    // The text is handed over as UTF-16: the declaration's encoding, which
    // it was decoded from, is then not read again.
    UniqueParser parser(XML_ParserCreate(L"UTF-16LE"));
    if (!parser) return outOfMemory();
    PlainWriter out(parser.get());
    XML_SetUserData(parser.get(), &out);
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
    if (status == XML_STATUS_OK && out.refused().ok())
        return plain.assign(out.written().data(), out.written().size());

    if (!out.refused().ok()) {
        OpenOutcome outcome = out.refused();
        if (outcome.status == XPATH_ENTITY_NOT_REPLACED)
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
