#!/usr/bin/env python3
"""XPath answers of VELMOR.dll (through tests/xpath/xpath_host.exe under Wine)
beside those of an independent engine, libxml2 through lxml, on the same
documents: the comparison table, numbers, the string functions, the data
model, the node cursor, documents in many encodings, and the documents that
are not well-formed. Where libxml2 and the XPath 1.0 recommendation differ,
a case gives the recommendation's answer and says why."""
import decimal
import itertools
import math
import os
import re
import subprocess
import sys

from lxml import etree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from winetests import ARGS, WineTestCase, main, win  # noqa: E402

# Statuses of XMLParser.h.
OK, NO_MATCH, BAD_EXPRESSION, BAD_ARGUMENTS, LOSSY = 5, 1, 2, 6, 9
NOT_WELL_FORMED, UNKNOWN_ENCODING, ENTITY_NOT_REPLACED, UNREADABLE, UNBOUND_PREFIX = 10, 11, 12, 13, 14


def xpath_number(value):
    """A number as XPath 1.0 writes it: the shortest digits that read back
    as the same double, never an exponent."""
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    if value == 0:
        return "0"
    text = format(decimal.Decimal(repr(value)), "f")
    return text[:-2] if text.endswith(".0") else text


def ansi(text):
    """Text as the host reads it in code page 1252: '?' for each character
    the code page lacks."""
    return text.encode("cp1252", errors="replace")


def string_value(node):
    if isinstance(node, tuple):  # a namespace node: (prefix, URI)
        return node[1]
    if isinstance(node, str):  # an attribute's or a text node's value
        return str(node)
    if isinstance(node, (etree._Comment, etree._ProcessingInstruction)):
        return node.text or ""
    return etree.XPath("string(.)")(node)


def bindings_of(declarations):
    """The prefixes and URIs of "xmlns:p='uri' ...", for lxml."""
    return dict(re.findall(r"xmlns:([^=\s]+)\s*=\s*['\"]([^'\"]*)['\"]", declarations or ""))


def lxml_answer(tree, expression, node=None, namespaces=None):
    """("text", bytes), ("number", float) or ("none", None) for an empty
    node-set, as libxml2 evaluates expression (at node, when given) with
    the namespace bindings given."""
    context = tree if node is None else tree.xpath(node, namespaces=bindings_of(namespaces))[0]
    value = context.xpath(expression, namespaces=bindings_of(namespaces))
    if isinstance(value, bool):
        return ("text", b"true" if value else b"false")
    if isinstance(value, float):
        return ("number", value)
    if isinstance(value, str):
        return ("text", ansi(value))
    if not value:
        return ("none", None)
    return ("text", ansi(string_value(value[0])))


def unescape(data):
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i:i + 1] == b"\\" and i + 1 < len(data):
            out += {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}[data[i + 1:i + 2]]
            i += 2
        else:
            out += data[i:i + 1]
            i += 1
    return bytes(out)


def lxml_parser():
    # No network, no DTD from outside: only what the document holds.
    return etree.XMLParser(no_network=True, load_dtd=False, resolve_entities=True, huge_tree=False)


class XPathCase(WineTestCase):
    prefix = "velmor-xpath-"

    def answers(self, documents, queries):
        """documents: {name: bytes}; queries: [(name, expression, node)] or
        [(name, expression, node, namespaces)]. Returns [(status, bytes)] as
        VELMOR.dll answered each."""
        names = sorted(documents)
        paths = [self.file(name, documents[name]) for name in names]
        listing = self.file("documents.txt", "\n".join(win(p) for p in paths).encode("ascii"))
        lines = []
        for name, expression, node, *bound in queries:
            line = "%d\t%s" % (names.index(name), expression) + ("\t" + (node or "") if node or bound else "")
            if bound and bound[0] is not None:
                line += "\t" + bound[0]
            lines.append(line.encode("cp1252"))
        asked = self.file("queries.txt", b"\n".join(lines))
        run = subprocess.run([ARGS.wine, ARGS.host, win(listing), win(asked)], capture_output=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout.split(b"\n")[:-1]
        self.assertEqual(len(out), len(queries), run.stderr)
        answered = []
        for line in out:
            status, _, text = line.partition(b"\t")
            answered.append((int(status), unescape(text)))
        return answered

    def compare(self, documents, cases, namespaces=None):
        """cases: [(document, expression, node, expected)]; expected None
        takes libxml2's answer, else the recommendation's, as bytes or a
        number, or NO_MATCH. namespaces binds prefixes for every query, ours
        and libxml2's."""
        answered = self.answers(documents, [(d, e, n, namespaces) for d, e, n, _ in cases])
        trees = {}
        wrong = []
        for (document, expression, node, expected), (status, text) in zip(cases, answered):
            if expected is None:
                if document not in trees:
                    trees[document] = etree.ElementTree(etree.fromstring(documents[document], lxml_parser()))
                kind, value = lxml_answer(trees[document], expression, node, namespaces)
            elif expected == NO_MATCH:
                kind, value = "none", None
            elif isinstance(expected, float):
                kind, value = "number", expected
            else:
                kind, value = "text", expected
            if kind == "none":
                right = status == NO_MATCH
            elif kind == "number":
                right = status == OK and text == xpath_number(value).encode("ascii")
            else:
                right = status in (OK, LOSSY) and text == value
            if not right:
                wrong.append("%s %r%s: ours %d %r, expected %r" % (
                    document, expression, " at " + node if node else "", status, text,
                    xpath_number(value) if kind == "number" else value))
        self.assertEqual(wrong, [], "\n".join(wrong[:40]))


COMPARED = b"<r><n>1</n><n>2</n><n>3</n><s>abc</s><e/><t> 2.5 </t></r>"
OPERANDS = [
    # node-sets: empty, one number, three numbers, a word, empty text, a
    # padded number
    "/zz", "/r/n[1]", "/r/n", "/r/s", "/r/e", "/r/t",
    "0", "1", "2.5", "-1", "(0 div 0)", "(1 div 0)",
    "''", "'1'", "'abc'", "' 2.5 '",
    "true()", "false()",
]


class Comparisons(XPathCase):
    def test_every_pairing_of_the_comparison_table(self):
        cases = [("c", "%s %s %s" % (left, op, right), None, None)
                 for left, right in itertools.product(OPERANDS, repeat=2)
                 for op in ("=", "!=", "<", "<=", ">", ">=")]
        self.compare({"c": COMPARED}, cases)


NUMBER_EXPRESSIONS = [
    "1 div 7", "0.1 + 0.2", "1 div 3", "2 div 3", "100 div 3", "0.1 * 3", "1 div 1024", "-0.5 * 3",
    "100000000000000000000000", "0.000001", "0.0000001 * 7", "1 div 3 * 1000000000000000000000",
    "(0 div 0)", "-(1 div 0)", "-0", "round(-0.4)", "1 div 0", "sum(/r/n) div 7", "/r/t * 1", "number('  12  ')",
    "number('.5')", "number('5.')", "number('')",
]
# XPath's numbers have no exponent and need a digit: libxml2 reads these as
# 1000 and 0.
NOT_NUMBERS = ["number('1e3')", "number('-')", "number('1E3')", "number('-.')"]
# libxml2 reads a number of many digits as a sum of its digits' values, not
# as the double nearest to it.
NUMBER_LITERALS = ["123456789012345678", "9007199254740993", "0.30000000000000004", "2.2250738585072014"]


class Numbers(XPathCase):
    def test_one_conversion_from_number_to_text(self):
        # libxml2 writes numbers inside expressions with 15 digits: the
        # number itself is its, the text the recommendation's.
        tree = etree.ElementTree(etree.fromstring(COMPARED))
        cases = []
        for expression in NUMBER_EXPRESSIONS:
            try:
                value = tree.xpath(expression)
            except etree.XPathEvalError:
                cases.append(("c", expression, None, None))  # an error for both
                continue
            text = xpath_number(value).encode("ascii")
            cases += [("c", expression, None, value), ("c", "string(%s)" % expression, None, text),
                      ("c", "concat(%s, '|')" % expression, None, text + b"|"),
                      ("c", "string(%s) = '%s'" % (expression, text.decode()), None, b"true")]
        for expression in NOT_NUMBERS:
            cases += [("c", expression, None, float("nan")), ("c", "string(%s)" % expression, None, b"NaN")]
        for literal in NUMBER_LITERALS:
            text = xpath_number(float(literal)).encode("ascii")
            cases += [("c", literal, None, float(literal)), ("c", "string(%s)" % literal, None, text)]
        self.compare({"c": COMPARED}, cases)

    def test_rounding(self):
        # round() is the closest integer, of two the one towards positive
        # infinity; libxml2 rounds 0.49999999999999994 + 0.5 first, to 1.
        values = ["0.5", "-0.5", "1.5", "-1.5", "2.5", "-2.5", "0.49999999999999994", "-0.49999999999999994",
                  "4503599627370497", "(0 div 0)", "(1 div 0)", "-0.2"]
        cases = []
        for value in values:
            for function in ("round", "floor", "ceiling"):
                expected = None
                if value == "0.49999999999999994" and function == "round":
                    expected = 0.0
                cases.append(("c", "%s(%s)" % (function, value), None, expected))
            cases.append(("c", "1 div round(%s)" % value, None,
                          float("inf") if value == "0.49999999999999994" else None))
        cases.append(("c", "substring('12345', 0.49999999999999994, 2)", None, b"1"))
        self.compare({"c": COMPARED}, cases)


STRINGS = ("<r><a>caf\u00e9 cr\u00e8me</a><b>\U0001F600x\U0001F601</b><c>  a \n\t b  </c>"
           "<d>12345</d></r>").encode("utf-8")


class StringFunctions(XPathCase):
    def test_string_functions_count_characters(self):
        expressions = [
            "string-length(/r/a)", "string-length(/r/b)", "string-length()", "substring(/r/b, 2, 1)",
            "substring(/r/b, 2)", "substring(/r/b, 1, 1)", "substring(/r/b, 3)", "string-length(substring(/r/b, 2))",
            "translate(/r/b, 'x', 'y')", "string-length(translate(/r/b, 'x', ''))",
            "translate(/r/b, substring(/r/b, 1, 1), 'z')", "translate('abc', 'abc', substring(/r/b, 3, 1))",
            "string-length(translate('abc', 'b', substring(/r/b, 1, 1)))",
            "substring(/r/d, 1.5, 2.6)", "substring(/r/d, 0, 3)", "substring(/r/d, 0 div 0, 3)",
            "substring(/r/d, 1, 0 div 0)", "substring(/r/d, -42, 1 div 0)", "substring(/r/d, -1 div 0, 1 div 0)",
            "substring(/r/a, 4)", "normalize-space(/r/c)", "normalize-space()", "string-length(normalize-space(/r/c))",
            "substring-before(/r/b, 'x')", "string-length(substring-after(/r/b, 'x'))", "contains(/r/a, '\u00e8')",
            "starts-with(/r/b, substring(/r/b, 1, 1))", "translate(/r/a, '\u00e9\u00e8', 'ee')",
            "concat(/r/a, /r/d, 'z')", "string-length(concat(/r/b, /r/b))", "substring(/r/a, 3, 2)",
        ]
        self.compare({"s": STRINGS}, [("s", e, None, None) for e in expressions])


DATA_MODEL = {
    "ws": b"<r> </r>",
    "misc": (b"<?xml version=\"1.0\"?>\n<!--top--><?pi first ?>\n<r><!--c--><?p d?>t<![CDATA[<b>]]>u<x/>"
             b"v<![CDATA[w]]></r>\n<!--end-->"),
    "cdata": b"<r>a<![CDATA[b]]>c</r>",
    "cdata-alone": b"<r><x><![CDATA[b]]></x><y><![CDATA[]]></y></r>",
    "entities": (b"<!DOCTYPE r [<!ENTITY e \"x\"><!ENTITY m \"<i>in</i>\"><!ENTITY q '\"'>"
                 b"<!ENTITY amp2 \"&#38;#38;\"><!ENTITY nest \"[&e;&m;]\">]>"
                 b"<r a=\"&e;&q;\" b=\"&amp2;\">&e;&m;&amp2;<k>&nest;</k></r>"),
    "attributes": b"<r a=\"x\ty\nz\" b=\"&#9;&#10;\" c=\" s  p \" d='&lt;&amp;&#x41;'\r\n e=\"1\r\n2\"/>",
    "lines": b"<r>a\r\nb\rc\nd</r>",
    "names": (b"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:a=\"1\" b=\"2\" xml:lang=\"en\">"
              b"<p:x/><y xmlns=\"\"/><z/></r>"),
    "deep-text": b"<r><a>one<b>two<c>three</c></b>four</a><!--not text--><?pi nor this?></r>",
    "utf16": "<r><g>\u0395\u03bb\u03bb\u03ac\u03b4\u03b1</g><e>\U0001F600</e></r>".encode("utf-16"),
}

MODEL_CASES = [
    ("ws", "string-length(/r)"), ("ws", "count(/r/text())"), ("ws", "count(/r/node())"),
    ("misc", "count(/node())"), ("misc", "count(/r/node())"), ("misc", "count(/r/text())"),
    ("misc", "string(/r/text()[1])"), ("misc", "string(/r/text()[2])"), ("misc", "string(/r/comment())"),
    ("misc", "name(/r/processing-instruction())"), ("misc", "string(/processing-instruction('pi'))"),
    ("misc", "count(//comment())"), ("misc", "string(/)"), ("misc", "name(/node()[2])"),
    ("misc", "count(/processing-instruction())"), ("misc", "string(/comment()[last()])"),
    ("misc", "count(//node())"), ("misc", "local-name(/r/processing-instruction('p'))"),
    ("misc", "/r/comment()"), ("misc", "/r/processing-instruction()"), ("misc", "string(/r)"),
    ("cdata", "count(/r/text())"), ("cdata", "string(/r/text())"), ("cdata", "string-length(/r)"),
    ("cdata-alone", "count(/r/x/text())"), ("cdata-alone", "string(/r/x/text())"),
    ("entities", "string(/r)"), ("entities", "count(/r/i)"), ("entities", "string(/r/@a)"),
    ("entities", "string(/r/@b)"), ("entities", "count(/r/text())"), ("entities", "string(/r/k)"),
    ("entities", "count(/r/k/i)"), ("entities", "count(/r/k/text())"),
    ("attributes", "string(/r/@a)"), ("attributes", "string-length(/r/@b)"), ("attributes", "string(/r/@c)"), ("attributes", "string(/r/@d)"), ("attributes", "string(/r/@e)"),
    ("attributes", "count(/r/@*)"),
    ("lines", "string(/r)"), ("lines", "string-length(/r)"),
    ("names", "name(/*)"), ("names", "local-name(/*)"), ("names", "namespace-uri(/*)"), ("names", "count(/*/@*)"),
    ("names", "name(/*/@*[1])"), ("names", "local-name(/*/@*[1])"), ("names", "namespace-uri(/*/@*[1])"),
    ("names", "namespace-uri(/*/@*[2])"), ("names", "namespace-uri(/*/@*[3])"), ("names", "name(/*/*[1])"),
    ("names", "local-name(/*/*[1])"), ("names", "namespace-uri(/*/*[1])"), ("names", "namespace-uri(/*/*[2])"),
    ("names", "namespace-uri(/*/*[3])"), ("names", "count(//*)"), ("names", "name(/*/@*[local-name() = 'lang'])"),
    ("deep-text", "string(/r)"), ("deep-text", "string(/r/a)"), ("deep-text", "count(//text())"),
    ("deep-text", "string(//b)"), ("deep-text", "count(/r/node())"),
    ("utf16", "string-length(/r/g)"), ("utf16", "string-length(/r/e)"), ("utf16", "string(/r)"),
]

# Where libxml2 is not the recommendation's data model.
MODEL_RECOMMENDATION = {
    # An empty CDATA section holds no character: no text node.
    ("cdata-alone", "count(/r/y/text())"): b"0",
    # Names are matched as written: the interface binds no prefix.
    ("names", "name(/r/p:x)"): b"p:x",
    ("names", "count(/r/*)"): b"3",
    ("names", "namespace-uri(/r/z)"): b"urn:d",
}

CURSOR_CASES = [
    ("misc", ".", "/r/comment()"), ("misc", "string-length(.)", "/r/comment()"),
    ("misc", "name(.)", "//processing-instruction()"), ("misc", ".", "/r/processing-instruction('p')"),
    ("misc", "count(following-sibling::node())", "/r/comment()"), ("misc", "name(..)", "/r/processing-instruction()"),
    ("misc", "count(preceding-sibling::node())", "/r/x"),
    ("deep-text", "string(..)", "//c"), ("names", "namespace-uri(.)", "/*/*[1]"),
]


class DataModel(XPathCase):
    def test_text_comments_instructions_entities_attributes_names(self):
        cases = [(d, e, None, None) for d, e in MODEL_CASES]
        cases += [(d, e, None, v) for (d, e), v in MODEL_RECOMMENDATION.items()]
        self.compare(DATA_MODEL, cases)

    def test_the_cursor_selects_every_kind_of_node(self):
        cases = [(d, e, n, None) for d, e, n in CURSOR_CASES]
        # lxml takes no text node as the context of a query.
        cases += [("misc", ".", "/r/text()[2]", b"vw"), ("misc", "string-length(.)", "/r/text()[1]", b"5"),
                  ("misc", "name(..)", "/r/text()[1]", b"r")]
        self.compare(DATA_MODEL, cases)

    def test_names_of_the_fifth_edition(self):
        # NameStartChar and NameChar as XML 1.0's fifth edition lists them,
        # past U+FFFF too; U+F0000 is none.
        names = {"tie": "r\u203f", "plane1": "r\U00010000", "superscript": "\u2070", "middle": "a\u00b7b",
                 "combining": "e\u0301", "ideograph": "\u4e00\u4e8c", "greek": "\u037f"}
        documents = {key: ("<%s a%s='v'>t</%s>" % (n, n, n)).encode() for key, n in names.items()}
        cases = [(key, e, None, None) for key in names
                 for e in ("name(/*)", "string-length(name(/*))", "string(/*)", "count(/*/@*)")]
        self.compare(documents, cases)
        documents = {"plane15": "<r\U000f0000/>".encode(), "start": "<\u00b7r/>".encode(), "tie": "<\u203fr/>".encode()}
        answered = self.answers(documents, [(key, "/*", None) for key in sorted(documents)])
        self.assertEqual([status for status, _ in answered], [NOT_WELL_FORMED] * 3)
        for document in documents.values():
            with self.assertRaises(etree.XMLSyntaxError):
                etree.fromstring(document, lxml_parser())

    def test_defaulted_attributes_are_attributes(self):
        # A non-validating processor that reads the internal subset supplies
        # its defaults (XML 1.0, 5.1); libxml2 does so only when asked.
        documents = {"d": b"<!DOCTYPE r [<!ATTLIST r d CDATA 'dflt' t NMTOKENS #IMPLIED>]><r t='  a   b '/>"}
        self.compare(documents, [("d", "string(/r/@d)", None, b"dflt"), ("d", "count(/r/@*)", None, b"2"),
                                 ("d", "string(/r/@t)", None, b"a b")])


NAMESPACED = {
    "ns": b"<r xmlns:p='urn:p' xmlns:q='urn:p' a='1' p:a='2'>"
          b"<p:x>px</p:x><q:x>qx</q:x><x>nx</x>"
          b"<y xmlns='urn:d'>dy<z>dz</z><w xmlns=''>uw</w><p:x xmlns:p='urn:other'>ox</p:x></y>"
          b"<y>ny</y><xml:e xml:lang='en'>le</xml:e></r>",
}
# Every query, with the bindings below and without any.
NAMESPACE_QUERIES = [
    "count(//a:x)", "count(//b:x)", "count(//x)", "count(//d:y)", "count(//y)", "string(//d:z)", "count(//d:*)",
    "count(//a:*)", "count(//o:x)", "string(//o:x)", "count(//w)", "string(//w)", "count(/r/@*)", "count(/r/@a)",
    "count(/r/@a:a)", "count(/r/@b:*)", "string(/r/@a:a)", "name(//d:z)", "local-name(//d:z)", "namespace-uri(//d:z)",
    "name(//o:x)", "namespace-uri(//o:x)", "namespace-uri(/r/@a:a)", "namespace-uri(/r/@a)",
    "namespace-uri(//xml:e)", "namespace-uri(//@xml:lang)", "count(//xml:e)", "string(//@xml:lang)",
    "count(//a:x | //b:x)", "count(//*[namespace-uri() = 'urn:p'])",
]
BINDINGS = "xmlns:a='urn:p' xmlns:b=\"urn:p\"  xmlns:d='urn:d' xmlns:o='urn:other'"
# The same queries without bindings: names as written.
AS_WRITTEN = {
    "count(//x)": b"1", "count(//y)": b"2", "count(//w)": b"1", "count(/r/@*)": b"2", "count(/r/@a)": b"1",
    "count(//p:x)": b"2", "string(//p:x)": b"px", "count(//q:*)": b"1", "namespace-uri((//p:x)[2])": b"urn:other",
}

# The namespace axis: the element's namespace nodes, the xml one included.
NAMESPACE_AXIS = [
    "count(/r/namespace::*)", "string(/r/namespace::p)", "string(/r/namespace::q)", "count(/r/namespace::xml)",
    "string(/r/namespace::xml)", "count(/r/*[4]/namespace::*)", "string(/r/*[4]/namespace::node()[name() = ''])",
    "count(/r/*[4]/*[1]/namespace::*)", "string(/r/*[4]/*[3]/namespace::p)", "count(//namespace::p)",
    "count(//namespace::*)", "local-name(/r/namespace::p)", "name(/r/namespace::p)", "namespace-uri(/r/namespace::p)",
    "count(/r/namespace::p/..)", "name(/r/namespace::p/..)", "count(/r/namespace::p | /r/namespace::*)",
    "count(/r/namespace::p/self::node())", "count(/r/namespace::p/ancestor::*)", "count(/r/namespace::p/self::*)",
    "count(/r/namespace::p/attribute::*)", "count(/r/namespace::p/child::node())",
    "count(/r/attribute::*[1] | /r/namespace::p)",
]

IDS = {
    "id": b"<!DOCTYPE r [<!ATTLIST e i ID #IMPLIED><!ATTLIST f i CDATA #IMPLIED j ID #IMPLIED>"
          b"<!ATTLIST e i CDATA #IMPLIED><!ELEMENT r ANY>]>"
          b"<r><e i='a'>A</e><e i='b'>B</e><f i='a' j='c'>F</f><g i='b'>G</g><h>a</h><h>c b</h></r>",
}
ID_QUERIES = [
    "count(id('a'))", "string(id('a'))", "string(id('c'))", "count(id('a b c'))", "count(id('x'))",
    "count(id(''))", "count(id(//h))", "string(id(//h[2]))", "count(id('a')/following::*)", "name(id('c'))",
    "count(id(1))",
]
# libxml2 finds no element for an identifier with spaces around it, and
# gives id()'s elements in the order of the identifiers.
ID_RECOMMENDATION = {"string(id('  b  '))": b"B", "string(id(//h)[2])": b"B", "string(id('c a')[1])": b"A"}

DOCUMENT_TYPE = {
    "misc": b"<!DOCTYPE r [<!--in the DTD--><?pi in?><!ELEMENT r ANY>]><!--after--><r><?p x?></r>",
    "pe": b"<!DOCTYPE r [<!ENTITY % d \"<!ENTITY e 'x&#38;#38;#60;y'>\"><!ENTITY % a \"<!ATTLIST r t CDATA 'dt'>\">"
          b"%d;%a;]><r>&e;</r>",
}
DOCUMENT_TYPE_QUERIES = [
    ("misc", "count(/comment())"), ("misc", "count(/node())"),
    ("misc", "string(/comment())"), ("pe", "string(/r)"),
]
# libxml2 takes the instruction of the DTD for a descendant of the
# document, and supplies no default unless asked.
DOCUMENT_TYPE_RECOMMENDATION = [("misc", "count(//processing-instruction())", b"1"), ("pe", "string(/r/@t)", b"dt")]


class Namespaces(XPathCase):
    def test_names_by_the_bindings_as_libxml2_binds_them(self):
        # One document that declares no namespace: every name is in none.
        documents = dict(NAMESPACED, plain=b"<r><x a='1'/><x/><y><x/></y></r>")
        cases = [("ns", e, None, None) for e in NAMESPACE_QUERIES]
        cases += [("plain", e, None, None) for e in ("count(//x)", "count(//a:x)", "count(//x/@a)", "count(//a:*)",
                                                      "count(//*)", "count(/r/y/x)")]
        self.compare(documents, cases, BINDINGS)
        # A namespace beyond ASCII (which libxml2 refuses as no URI), bound
        # in the host's code page.
        documents = {"accent": "<r xmlns:p='urn:caf\u00e9'><p:x>1</p:x><x/></r>".encode()}
        self.compare(documents, [("accent", "count(//c:x)", None, b"1"),
                                 ("accent", "namespace-uri(//c:x)", None, ansi("urn:caf\u00e9"))],
                     "xmlns:c='urn:caf\u00e9'")

    def test_without_bindings_names_are_as_written(self):
        cases = [("ns", e, None, v) for e, v in AS_WRITTEN.items()]
        # namespace-uri() and the xml prefix are the recommendation's either way.
        cases += [("ns", e, None, None) for e in NAMESPACE_QUERIES
                  if "namespace-uri" in e and ":" not in e.replace("namespace-uri", "").replace("xml:", "")]
        cases += [("ns", e, None, None) for e in ("count(//xml:e)", "string(//@xml:lang)")]
        self.compare(NAMESPACED, cases)

    def test_a_prefix_not_bound_and_lists_refused(self):
        answered = self.answers(NAMESPACED, [
            ("ns", "count(//p:x)", None, BINDINGS), ("ns", "count(/r/@p:*)", None, BINDINGS),
            ("ns", "count(//x)", None, "xmlns:a"), ("ns", "count(//x)", None, "xmlns='urn:d'"),
            ("ns", "count(//x)", None, "xmlns:a='urn:p' xmlns:a='urn:q'"), ("ns", "count(//x)", None, "xmlns:xml='urn:x'"),
            ("ns", "count(//x)", None, "xmlns:a=''"), ("ns", "count(//x)", None, "xmlns:a='u'xmlns:b='v'"),
            # a refused list changes nothing: names are as written after it
            ("ns", "count(//x)", None, "xmlns:1a='u'"), ("ns", "count(//x)", None, "")])
        self.assertEqual([status for status, _ in answered],
                         [UNBOUND_PREFIX] * 2 + [BAD_ARGUMENTS] * 7 + [OK])
        self.assertIn(b"the prefix p is not bound", answered[0][1])
        self.assertIn(b"is bound twice", answered[4][1])
        self.assertEqual(answered[9][1], b"1")

    def test_documents_that_break_namespaces_are_refused_with_bindings(self):
        documents = {"undeclared": b"<r><p:x/></r>", "empty": b"<r xmlns:p=''/>", "xml": b"<r xmlns:xml='urn:x'/>",
                     "xmlns": b"<r xmlns:xmlns='urn:x'/>", "twice": b"<r xmlns:a='u' xmlns:b='u' a:t='1' b:t='2'/>",
                     "colons": b"<a:b:c xmlns:a='u'/>"}
        names = sorted(documents)
        answered = self.answers(documents, [(n, "count(/*)", None, BINDINGS) for n in names] +
                                [(n, "count(/*)", None) for n in names])
        self.assertEqual([s for s, _ in answered], [NOT_WELL_FORMED] * len(names) + [OK] * len(names),
                         [t for _, t in answered])
        for name in names:
            with self.assertRaises(etree.XMLSyntaxError, msg=name):
                etree.fromstring(documents[name], lxml_parser())

    def test_the_namespace_axis(self):
        # libxml2 gives a namespace node's parent as none, where XPath 1.0
        # (5.4) makes the element its parent; and it gives the element that
        # undeclares the default (xmlns='') a namespace node of its own.
        recommendation = {"count(/r/namespace::p/..)": b"1", "name(/r/namespace::p/..)": b"r",
                          "count(/r/namespace::p/ancestor::*)": b"1", "count(//namespace::*)": b"33"}
        cases = [("ns", e, None, recommendation.get(e)) for e in NAMESPACE_AXIS]
        cases += [("ns", "count(/r/*[4]/*[2]/namespace::*)", None, b"3"),
                  ("ns", "count(/r/*[4]/*[2]/namespace::node()[name() = ''])", None, b"0")]
        cases += [("ns", "string(.)", "/r/namespace::p", b"urn:p"), ("ns", "name(.)", "/r/namespace::q", b"q"),
                  ("ns", "name(..)", "/r/namespace::q", b"r")]
        self.compare(NAMESPACED, cases)
        self.compare(NAMESPACED, [("ns", e, None, recommendation.get(e)) for e in NAMESPACE_AXIS], BINDINGS)

    def test_id_by_the_attributes_declared_of_type_id(self):
        self.compare(IDS, [("id", e, None, None) for e in ID_QUERIES] +
                     [("id", e, None, v) for e, v in ID_RECOMMENDATION.items()])

    def test_the_document_types_comments_instructions_and_parameter_entities(self):
        self.compare(DOCUMENT_TYPE, [(d, e, None, None) for d, e in DOCUMENT_TYPE_QUERIES] +
                     [(d, e, None, v) for d, e, v in DOCUMENT_TYPE_RECOMMENDATION])


# name, Python's codec, the text
ENCODINGS = [
    ("windows-1250", "cp1250", "\u0141\u00f3d\u017a \u017c\u00f3\u0142\u0107"),
    ("windows-1251", "cp1251", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("windows-1252", "cp1252", "\u20ac\u00e9 \u0153"),
    ("windows-1253", "cp1253", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"),
    ("windows-1254", "cp1254", "\u0130stanbul \u011f"),
    ("windows-1255", "cp1255", "\u05e9\u05dc\u05d5\u05dd"),
    ("windows-1256", "cp1256", "\u0645\u0631\u062d\u0628\u0627"),
    ("windows-1257", "cp1257", "\u0104\u017euolas"),
    ("windows-1258", "cp1258", "\u0110\u01b0\u01a1ng"),
    ("windows-874", "cp874", "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"),
    ("ISO-8859-1", "latin-1", "na\u00efve \u00ff\u00a0"),
    ("ISO-8859-2", "iso8859_2", "\u0141\u00f3d\u017a"),
    ("ISO-8859-3", "iso8859_3", "\u0126\u011d"),
    ("ISO-8859-4", "iso8859_4", "\u0104\u017e\u0101"),
    ("ISO-8859-5", "iso8859_5", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("ISO-8859-6", "iso8859_6", "\u0645\u0631\u062d\u0628\u0627"),
    ("ISO-8859-7", "iso8859_7", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"),
    ("ISO-8859-8", "iso8859_8", "\u05e9\u05dc\u05d5\u05dd"),
    ("ISO-8859-9", "iso8859_9", "\u0130\u011f"),
    ("ISO-8859-10", "iso8859_10", "\u014a\u0167"),
    ("ISO-8859-11", "iso8859_11", "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"),
    ("ISO-8859-13", "iso8859_13", "\u0104\u017e\u201d"),
    ("ISO-8859-14", "iso8859_14", "\u0174\u0177"),
    ("ISO-8859-15", "iso8859_15", "\u20ac\u0160\u0161"),
    ("ISO-8859-16", "iso8859_16", "\u0218\u021a"),
    ("Shift_JIS", "shift_jis", "\u65e5\u672c\u8a9e \u30bd\u8868"),
    ("EUC-JP", "euc_jp", "\u65e5\u672c\u8a9e"),
    ("GBK", "gbk", "\u4e2d\u6587"),
    ("GB18030", "gb18030", "\u4e2d\u6587\u20ac"),
    ("Big5", "big5", "\u4e2d\u6587"),
    ("EUC-KR", "euc_kr", "\ud55c\uad6d\uc5b4"),
    ("KOI8-R", "koi8_r", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("KOI8-U", "koi8_u", "\u0490\u0454"),
    ("IBM866", "cp866", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("IBM437", "cp437", "\u00c7\u00fc\u00e9\u03a3"),
    ("IBM850", "cp850", "\u00c7\u00fc\u00e9\u00c6"),
    ("macintosh", "mac_roman", "\u00e9\u2202"),
    ("US-ASCII", "ascii", "plain"),
    ("UTF-8", "utf-8", "\u0395\u03bb \U0001F600"),
    ("UTF-16", "utf-16", "\u0395\u03bb \U0001F600"),
    ("UTF-16BE", "utf-16-be", "\u0395\u03bb"),
    ("UTF-32", "utf-32", "\u0395\u03bb \U0001F600"),
]


def encoded_document(name, codec, text):
    refs = "".join("&#%d;" % ord(c) for c in text)
    xml = "<?xml version=\"1.0\" encoding=\"%s\"?><r t=\"%s\">%s</r>" % (name, refs, text)
    return xml.encode(codec)


# An encoding without a code page in this system (Wine 8): refused, with
# the status of its own.
SYSTEM_LACKS = ["GB18030"]  # and ISO-2022-JP (see REFUSED)

# The single-byte charsets, read by their registered mappings whatever the
# system: IANA name, Python's codec.
SINGLE_BYTE = [("ISO-8859-1", "latin-1")] + [("ISO-8859-%d" % n, "iso8859_%d" % n) for n in range(2, 17) if n != 12] + [
    ("KOI8-R", "koi8_r"), ("KOI8-U", "koi8_u"), ("windows-874", "cp874")] + [
    ("windows-%d" % n, "cp%d" % n) for n in range(1250, 1259)] + [
    ("IBM437", "cp437"), ("IBM850", "cp850"), ("IBM852", "cp852"), ("IBM866", "cp866"), ("macintosh", "mac_roman"),
    ("TIS-620", "tis_620")]


def upper_half(codec):
    """The bytes 0x80 to 0xFF the charset assigns, with their characters,
    and those it does not."""
    assigned, unassigned = {}, []
    for byte in range(0x80, 0x100):
        try:
            assigned[byte] = bytes([byte]).decode(codec)
        except UnicodeDecodeError:
            unassigned.append(byte)
    return assigned, unassigned


class Encodings(XPathCase):
    def test_one_document_per_code_page_read_back(self):
        documents = {name: encoded_document(name, codec, text) for name, codec, text in ENCODINGS}
        cases = []
        for name, codec, text in ENCODINGS:
            if name in SYSTEM_LACKS:
                continue
            cases += [(name, "/r = /r/@t", None, b"true"), (name, "string-length(/r)", None, str(len(text)).encode()),
                      (name, "string(/r)", None, ansi(text))]
            # libxml2 reads each the same.
            cases += [(name, "/r = /r/@t", None, None), (name, "string(/r)", None, None)]
        self.compare(documents, cases)

    def test_every_byte_of_each_single_byte_charset_by_its_mapping(self):
        documents, cases, refused = {}, [], []
        for name, codec in SINGLE_BYTE:
            assigned, unassigned = upper_half(codec)
            declaration = b"<?xml version=\"1.0\" encoding=\"%s\"?>" % name.encode()
            refs = "".join("&#%d;" % ord(c) for c in assigned.values())
            documents[name] = declaration + b"<r t=\"%s\">%s</r>" % (refs.encode(), bytes(assigned))
            cases += [(name, "/r = /r/@t", None, b"true"), (name, "string-length(/r)", None, str(len(assigned)).encode())]
            for byte in unassigned[:3]:
                key = "%s-%02X" % (name, byte)
                documents[key] = declaration + b"<r>a%cb</r>" % byte
                refused.append(key)
        self.compare({k: v for k, v in documents.items() if k not in refused}, cases)
        answered = self.answers(documents, [(key, "/r", None) for key in refused])
        self.assertEqual([(key, status) for key, (status, _) in zip(refused, answered)],
                         [(key, NOT_WELL_FORMED) for key in refused])

    def test_an_encoding_the_system_lacks_is_refused(self):
        documents = {name: encoded_document(name, codec, text) for name, codec, text in ENCODINGS
                     if name in SYSTEM_LACKS}
        answered = self.answers(documents, [(name, "/r", None) for name in sorted(documents)])
        self.assertEqual([status for status, _ in answered], [UNKNOWN_ENCODING] * len(documents))
        self.assertEqual(answered[0][1], b"the encoding GB18030 is not one the system can convert")


BILLION_LAUGHS = (b"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">"
                  + b"".join(b"<!ENTITY l%d \"%s\">" % (i, b"&l%d;" % (i - 1) * 10) for i in range(1, 10))
                  + b"]><r>&l9;</r>")

# document, the status, whether libxml2 refuses it too, the line
REFUSED = [
    (b"<r/><s/>", NOT_WELL_FORMED, True, 1),
    (b"<r a=\"1\"\n a=\"2\"/>", NOT_WELL_FORMED, True, 2),
    (b"<r>&nope;</r>", NOT_WELL_FORMED, True, 1),
    (b"<r>caf\xe9</r>", NOT_WELL_FORMED, True, 1),
    (b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xc3\x28</r>", NOT_WELL_FORMED, True, 2),
    (b"<r>\xed\xa0\x80</r>", NOT_WELL_FORMED, True, 1),  # an encoded surrogate
    (b"<a><b></a>", NOT_WELL_FORMED, True, 1),
    (b"<r/>text", NOT_WELL_FORMED, True, 1),
    (b"<r>]]></r>", NOT_WELL_FORMED, True, 1),
    (b"<r><!-- a -- b --></r>", NOT_WELL_FORMED, True, 1),
    (b"<r a=\"<\"/>", NOT_WELL_FORMED, True, 1),
    (b"<r>&#0;</r>", NOT_WELL_FORMED, True, 1),
    (b"<r>&#xD800;</r>", NOT_WELL_FORMED, True, 1),
    (b"<r>\x01</r>", NOT_WELL_FORMED, True, 1),
    (b"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>", NOT_WELL_FORMED, True, 1),
    (b" <?xml version=\"1.0\"?><r/>", NOT_WELL_FORMED, True, 1),
    (b"<1r/>", NOT_WELL_FORMED, True, 1),
    (b"<r a=1/>", NOT_WELL_FORMED, True, 1),
    (b"<r a=\"1\"b=\"2\"/>", NOT_WELL_FORMED, True, 1),
    (b"", NOT_WELL_FORMED, True, None),
    (b"<r>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY u SYSTEM \"u.bin\" NDATA n><!NOTATION n SYSTEM \"n\">]><r>&u;</r>",
     NOT_WELL_FORMED, True, 1),
    ("<r>\udc00</r>".encode("utf-16-le", "surrogatepass").join([b"\xff\xfe", b""]), NOT_WELL_FORMED, True, None),
    (b"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", NOT_WELL_FORMED, True, None),
    (b"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x81\x20</r>", NOT_WELL_FORMED, True, None),
    (BILLION_LAUGHS, ENTITY_NOT_REPLACED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY e SYSTEM \"e.xml\">]><r>&e;</r>", ENTITY_NOT_REPLACED, False, 1),
    (b"<!DOCTYPE r SYSTEM \"r.dtd\"><r>&e;</r>", ENTITY_NOT_REPLACED, False, 1),
    (b"<?xml version=\"1.0\" encoding=\"x-klingon\"?><r/>", UNKNOWN_ENCODING, True, None),
    (b"<?xml version=\"2.0\"?><r/>", NOT_WELL_FORMED, False, 1),
    (b"<?xml version=\"1.x\"?><r/>", NOT_WELL_FORMED, False, 1),
    (b"\xef\xbb\xbf\xef\xbb\xbf<r/>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY % z \"<!ENTITY &#37; y '&#37;z;'>\">%z;%y;]><r/>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY % d \"<!ELEMENT\">%d; r ANY>]><r/>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY % d \"text\">%d;]><r/>", NOT_WELL_FORMED, True, 1),
    (b"<!DOCTYPE r [<!ENTITY % x SYSTEM \"x.ent\">%x;]><r/>", ENTITY_NOT_REPLACED, False, 1),
    (b"<r>\xe0\x80\xaf</r>", NOT_WELL_FORMED, True, 1),  # an overlong form
    (b"<r>\xef\xbf\xbe</r>", NOT_WELL_FORMED, True, 1),  # U+FFFE
    (b"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\xe9</r>", NOT_WELL_FORMED, True, None),
    ("<r>\udc00\udc00</r>".encode("utf-16-le", "surrogatepass").join([b"\xff\xfe", b""]), NOT_WELL_FORMED, True, None),
    (b"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>".join([b"\xef\xbb\xbf", b"<r/>"]), NOT_WELL_FORMED, False, None),
    (b"<?xml version=\"1.0\" standalone=\"maybe\"?><r/>", NOT_WELL_FORMED, True, 1),
    # Read by the system's code page 50220, which Wine lacks.
    (b"<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?><r>a\x8eb</r>", UNKNOWN_ENCODING, False, None),
]

# What the sentence says of some.
REFUSAL_REASONS = {
    b"<!DOCTYPE r [<!ENTITY % x SYSTEM \"x.ent\">%x;]><r/>": b"the parameter entity x is declared outside the document",
    b"<?xml version=\"2.0\"?><r/>": b"gives the version 2.0",
    b"\xef\xbb\xbf\xef\xbb\xbf<r/>": b"a second byte order mark",
}


class Refusals(XPathCase):
    def test_documents_that_are_not_well_formed_are_refused(self):
        documents = {"d%02d.xml" % i: doc for i, (doc, _, _, _) in enumerate(REFUSED)}
        names = sorted(documents)
        answered = self.answers(documents, [(name, "/r", None) for name in names])
        wrong = []
        for name, (status, sentence) in zip(names, answered):
            doc, expected, libxml2_refuses, line = REFUSED[int(name[1:3])]
            if status != expected:
                wrong.append("%r: status %d (%s), expected %d" % (doc[:60], status, sentence, expected))
            if doc in REFUSAL_REASONS and REFUSAL_REASONS[doc] not in sentence:
                wrong.append("%r: %s, expected %r" % (doc[:60], sentence, REFUSAL_REASONS[doc]))
            if line is not None and b"(line %d, column " % line not in sentence:
                wrong.append("%r: %s, expected line %d" % (doc[:60], sentence, line))
            if libxml2_refuses:
                try:
                    etree.fromstring(doc, lxml_parser())
                    wrong.append("%r: libxml2 reads it" % doc[:60])
                except etree.XMLSyntaxError:
                    pass
        self.assertEqual(wrong, [], "\n".join(wrong))

    def test_files_that_cannot_be_read(self):
        folder = os.path.join(self.dir, "folder.xml")
        os.makedirs(folder)
        listing = self.file("documents.txt", ("%s\n%s" % (win(folder), win(folder + "-missing"))).encode())
        asked = self.file("queries.txt", b"0\t/r\n1\t/r")
        run = subprocess.run([ARGS.wine, ARGS.host, win(listing), win(asked)], capture_output=True, timeout=300)
        self.assertEqual(run.stdout.split(b"\n")[:2],
                         [b"%d\tthe path names a folder, not a file" % UNREADABLE,
                          b"%d\tthe file does not exist" % UNREADABLE])


if __name__ == "__main__":
    main("--host")
