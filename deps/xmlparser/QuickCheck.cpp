/*
 * Recognises a plain XML document in one forward pass, without building a tree. One cursor, m_at,
 * runs through the text: a method that accepts something leaves the cursor behind it, and a false
 * is handed up until the whole scan ends, so the cursor is put back only where an optional part
 * was tried. Names are kept as spans into the caller's text, which must stay in place during the
 * scan. On the way the scanner notes whether names hint at namespaces, and quickCheck hands that
 * out beside the verdict.
 */
#include "QuickCheck.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace xmlparser {

namespace {

// ASCII character classes, by table: the scan looks at every character.
enum : unsigned char { kSpace = 1, kNameStart = 2, kName = 4 };

// A carriage return is no space here, since line ends are expected as \n already. A name's first
// character carries both name bits, so that isNameChar needs one test.
constexpr unsigned char classOf(unsigned c) {
    return c == ' ' || c == '\n' || c == '\t'                                         ? kSpace
           : (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ? kNameStart | kName
           : (c >= '0' && c <= '9') || c == '-' || c == '.'                           ? kName
                                                                                      : 0;
}

// Filled by a constexpr constructor, so the table exists before any code runs. It has 128 entries,
// and an index must be tested against that first, as is() does.
struct ClassTable {
    unsigned char classes[128];
    constexpr ClassTable() : classes() {
        for (unsigned c = 0; c < 128; ++c) classes[c] = classOf(c);
    }
};
constexpr ClassTable kClasses;

// Names beyond ASCII are left to expat.
bool is(wchar_t c, unsigned char kind) { return c < 128 && (kClasses.classes[c] & kind) != 0; }
bool isSpace(wchar_t c) { return is(c, kSpace); }
bool isNameStart(wchar_t c) { return is(c, kNameStart); }
bool isNameChar(wchar_t c) { return is(c, kName); }

// A view into the scanned text that owns nothing. Lengths are compared first, so memcmp stays
// within both spans.
struct Span {
    const wchar_t* begin;
    std::size_t length;
    bool operator==(const Span& other) const {
        return length == other.length && std::memcmp(begin, other.begin, length * sizeof(wchar_t)) == 0;
    }
};

// A recogniser of the plain subset; any false is "not sure", never "broken".
class Scanner {
public:
    Scanner(const wchar_t* text, std::size_t length) : m_at(text), m_end(text + length) {}

    bool document() {
        // Only a space after <?xml makes it a declaration: <?xml-stylesheet is left to misc as an
        // instruction. The length is tested before m_at[5] is read.
        if (startsWith(L"<?xml") && m_end - m_at > 5 && isSpace(m_at[5]) && !declaration()) return false;
        if (!misc()) return false;
        if (!element()) return false;
        if (!misc()) return false;
        // Whatever follows the root besides comments, instructions and spaces, such as a second
        // element, ends here as false.
        return m_at == m_end;
    }

private:
    template <std::size_t N>
    bool startsWith(const wchar_t (&text)[N]) const {
        // N counts the literal's closing null: L"<?xml" has N = 6 and compares 5 characters.
        if (static_cast<std::size_t>(m_end - m_at) < N - 1) return false;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (m_at[i] != text[i]) return false;
        return true;
    }
    // Moves only on a full match, so alternatives can be tried one after another from the same
    // place.
    template <std::size_t N>
    bool take(const wchar_t (&text)[N]) {
        if (!startsWith(text)) return false;
        m_at += N - 1;
        return true;
    }
    bool spaces() {
        const wchar_t* start = m_at;
        while (m_at < m_end && isSpace(*m_at)) ++m_at;
        return m_at != start;
    }
    bool name(Span& found) {
        if (m_at == m_end || !isNameStart(*m_at)) return false;
        found.begin = m_at;
        while (m_at < m_end && isNameChar(*m_at)) ++m_at;
        found.length = static_cast<std::size_t>(m_at - found.begin);
        return true;
    }
    // May have moved past spaces when it returns false; callers give up then and do not try
    // something else.
    bool equals() {
        spaces();
        if (m_at == m_end || *m_at != L'=') return false;
        ++m_at;
        spaces();
        return true;
    }
    // A quoted value made of the characters that accept.
    template <typename Accept>
    bool quoted(Span& value, Accept accept) {
        if (m_at == m_end || (*m_at != L'"' && *m_at != L'\'')) return false;
        const wchar_t quote = *m_at++;
        value.begin = m_at;
        while (m_at < m_end && *m_at != quote) {
            if (!accept(*m_at)) return false;
            ++m_at;
        }
        // The text ended before the closing quote. An empty value, by contrast, is accepted with
        // length 0, and accept is not called for it.
        if (m_at == m_end) return false;
        value.length = static_cast<std::size_t>(m_at - value.begin);
        ++m_at;
        return true;
    }

    // <?xml version="1.0" encoding="..." standalone="..."?>, exactly.
    bool declaration() {
        m_at += 5;
        Span value;
        if (!spaces() || !take(L"version") || !equals() || !quoted(value, [](wchar_t) { return true; }) ||
            !(Span{L"1.0", 3} == value))
            return false;
        // The spaces before encoding are consumed by the attempt. If another word follows, the
        // cursor goes back to mark, so that the same spaces can stand before standalone.
        const wchar_t* mark = m_at;
        if (spaces() && take(L"encoding")) {
            if (!equals()) return false;
            // The first character must be a letter, later ones may be digits or . _ - as well:
            // utf-8 passes, 8859 does not.
            bool first = true;
            if (!quoted(value, [&first](wchar_t c) {
                    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
                    const bool ok = first ? letter : letter || (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
                    first = false;
                    return ok;
                }) ||
                value.length == 0)
                return false;
            mark = m_at;
        } else {
            m_at = mark;
        }
        // Tried after encoding only, so the two in reverse order fail at the closing ?> below.
        if (spaces() && take(L"standalone")) {
            if (!equals() || !quoted(value, [](wchar_t) { return true; }) ||
                !(Span{L"yes", 3} == value || Span{L"no", 2} == value))
                return false;
        } else {
            m_at = mark;
        }
        spaces();
        return take(L"?>");
    }

    // Comments, processing instructions and spaces.
    bool misc() {
        for (;;) {
            spaces();
            if (startsWith(L"<!--")) {
                if (!comment()) return false;
            } else if (startsWith(L"<?")) {
                if (!instruction()) return false;
            } else {
                // Stops without consuming at the first thing that is none of the three. A document
                // type declaration is thus left to startTag, which finds no name after its < and
                // refuses it.
                return true;
            }
        }
    }
    bool comment() {
        // Past <!-- before the search begins, so its own hyphens cannot close the comment: <!-->
        // is not a whole one.
        m_at += 4;
        for (; m_end - m_at >= 2; ++m_at) {
            // Two hyphens may stand only in the closing mark, so both "a -- b" and an end written
            // ---> give false.
            if (m_at[0] == L'-' && m_at[1] == L'-') {
                if (m_end - m_at < 3 || m_at[2] != L'>') return false;
                m_at += 3;
                return true;
            }
        }
        return false;
    }
    bool instruction() {
        m_at += 2;
        Span target;
        if (!name(target)) return false;
        noteName(target, false);
        // Setting bit 0x20 folds ASCII capitals to small letters, so xml is refused as a target in
        // every mix of case. That also catches a declaration that is not at the very start.
        if (target.length == 3 && (target.begin[0] | 0x20) == L'x' && (target.begin[1] | 0x20) == L'm' &&
            (target.begin[2] | 0x20) == L'l')
            return false;
        // Without data the end follows the target directly; otherwise a space must part them, so
        // <?a+b?> fails.
        if (take(L"?>")) return true;
        return spaces() && skipPast(L"?>");
    }
    // Past the first end, or false when there is none.
    template <std::size_t N>
    bool skipPast(const wchar_t (&end)[N]) {
        for (; m_at < m_end; ++m_at)
            if (take(end)) return true;
        return false;
    }
    // &#n; or &#xh; of a character XML allows, or one of the five entities.
    bool reference() {
        ++m_at;
        if (m_at < m_end && *m_at == L'#') {
            ++m_at;
            const bool hexadecimal = m_at < m_end && *m_at == L'x';
            if (hexadecimal) ++m_at;
            uint32_t value = 0;
            int digits = 0;
            for (; m_at < m_end && *m_at != L';'; ++m_at, ++digits) {
                const wchar_t c = *m_at;
                uint32_t digit;
                if (c >= L'0' && c <= L'9') digit = c - L'0';
                else if (hexadecimal && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
                else if (hexadecimal && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
                else return false;
                value = value * (hexadecimal ? 16 : 10) + digit;
                // Tested after each digit, so value cannot overflow: the largest one kept,
                // 0x10FFFF, times 16 plus 15 is 0x10FFFFFF, which fits in 32 bits. Leading zeros
                // do no harm.
                if (value > 0x10FFFF) return false;
            }
            // Refuses a reference without its semicolon, and &#; or &#x; without digits.
            if (m_at == m_end || digits == 0) return false;
            ++m_at;
            // &#x41; gives 4 * 16 + 1 = 65 and passes; &#0;, the surrogate &#xD800; and &#xFFFE;
            // fall between the ranges.
            return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                   (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
        }
        return take(L"lt;") || take(L"gt;") || take(L"amp;") || take(L"apos;") || take(L"quot;");
    }

    // The root element and everything in it, by a loop over a stack of open
    // names, so that no depth of nesting needs more stack.
    bool element() {
        std::vector<Span>& open = m_open;
        open.clear();
        // A root written <a/> pushes nothing, so the loop below does not run and the element is
        // complete.
        if (!startTag(open)) return false;
        while (!open.empty()) {
            if (m_at == m_end) return false;
            if (*m_at == L'<') {
                const wchar_t next = m_end - m_at > 1 ? m_at[1] : L'\0';
                if (next == L'/') {
                    m_at += 2;
                    Span closed;
                    // An end tag must name the innermost open element: in <a><b></a> the back of
                    // the stack is b, and the scan fails.
                    if (!name(closed) || !(closed == open.back())) return false;
                    spaces();
                    if (!take(L">")) return false;
                    open.pop_back();
                } else if (next == L'!') {
                    // A CDATA section, and anything else but a comment.
                    if (!startsWith(L"<!--") || !comment()) return false;
                } else if (next == L'?') {
                    if (!instruction()) return false;
                } else if (!startTag(open)) {
                    return false;
                }
            } else if (*m_at == L'&') {
                if (!reference()) return false;
            } else {
                // Character data, without "]]>".
                const wchar_t* at = m_at;
                const wchar_t* const end = m_end;
                // The distance to the end is tested before at[1] and at[2] are read.
                for (; at < end && *at != L'<' && *at != L'&'; ++at)
                    if (*at == L']' && end - at >= 3 && at[1] == L']' && at[2] == L'>') return false;
                m_at = at;
            }
        }
        return true;
    }
    // <name attributes> pushes name; <name attributes/> is done at once.
    bool startTag(std::vector<Span>& open) {
        if (m_at == m_end || *m_at != L'<') return false;
        ++m_at;
        Span tag;
        if (!name(tag)) return false;
        noteName(tag, false);
        m_attributes.clear();
        for (;;) {
            // Remembered because spaces are optional before > and /> but required before an
            // attribute: a="1"b="2" is refused.
            const bool spaced = spaces();
            if (take(L"/>")) return true;
            if (take(L">")) {
                open.push_back(tag);
                return true;
            }
            Span attribute;
            if (!spaced || !name(attribute) || !equals()) return false;
            noteName(attribute, true);
            for (const Span& earlier : m_attributes)
                if (earlier == attribute) return false;
            // Each name is compared with all earlier ones of its tag, and this bound keeps that
            // work small. 64 attributes pass; a 65th makes the answer "not sure".
            if (m_attributes.size() >= 64) return false;
            m_attributes.push_back(attribute);
            if (m_at == m_end || (*m_at != L'"' && *m_at != L'\'')) return false;
            const wchar_t quote = *m_at++;
            // Not read through quoted, because a reference takes several characters at once. The
            // other kind of quote is ordinary data here.
            while (m_at < m_end && *m_at != quote) {
                if (*m_at == L'<') return false;
                if (*m_at == L'&') {
                    if (!reference()) return false;
                } else {
                    ++m_at;
                }
            }
            if (m_at == m_end) return false;
            ++m_at;
        }
    }

public:
    bool namespaced() const { return m_namespaced; }

private:
    // Once true, the flag stays true. A declaration such as xmlns:p is found by its colon; plain
    // xmlns counts only as an attribute, since an element of that name declares nothing.
    void noteName(const Span& name, bool attribute) {
        if (m_namespaced) return;
        for (std::size_t i = 0; i < name.length && !m_namespaced; ++i) m_namespaced = name.begin[i] == L':';
        m_namespaced = m_namespaced || (attribute && name.length == 5 && std::memcmp(name.begin, L"xmlns", 5 * sizeof(wchar_t)) == 0);
    }

    const wchar_t* m_at;
    const wchar_t* m_end;
    bool m_namespaced = false;
    std::vector<Span> m_open;
    // The names in the current start tag, cleared at the next one; as a member it keeps its
    // storage from tag to tag.
    std::vector<Span> m_attributes;
};

}  // namespace

// After false, namespaced covers only the names met before the scan stopped.
bool quickCheck(const wchar_t* text, std::size_t length, bool& namespaced) {
    Scanner scanner(text, length);
    const bool plain = scanner.document();
    namespaced = scanner.namespaced();
    return plain;
}

}  // namespace xmlparser
