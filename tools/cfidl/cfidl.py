#!/usr/bin/env python3
"""Generates both sides of the native core's call interface from one file.

    cfidl.py <definition.cfidl> client <out-dir>
    cfidl.py <definition.cfidl> core <out-dir>
    cfidl.py <definition.cfidl> hash
    cfidl.py <definition.cfidl> outputs <client|core>

"outputs" prints the files a side writes, relative to its out-dir, one a
line, for the build to know them.

The client side uses Qt types (QString, QList, std::optional) in namespace
cf; the core side plain C++ (std::string, std::vector, std::optional) in
namespace cfcore. The interface content hash is FNV-1a over the canonical
form of the definition, so comments and layout do not change it, while any
change to a name, type, order or id does. Operations enter the canonical form
in id order and without their area: an area only groups the generated code,
so moving an operation between areas or within the file keeps the hash.
Shared settings are stored values, not calls: they stay out of the hash, as
do the texts the user is told, which are a failure's words, not its form.
"""

import os
import re
import sys
from dataclasses import dataclass, field

PRIMITIVES = ("String", "bool", "int32", "int64", "uint16", "uint32", "uint64")


@dataclass
class Type:
    kind: str  # prim, opt, list, named, sink, handle, void
    name: str = ""
    inner: "Type | None" = None

    def canonical(self):
        if self.kind == "opt":
            return self.inner.canonical() + "?"
        if self.kind == "list":
            return "List<" + self.inner.canonical() + ">"
        if self.kind == "sink":
            return "sink<" + self.inner.canonical() + ">"
        if self.kind == "handle":
            return "Handle"
        if self.kind == "void":
            return "void"
        return self.name


@dataclass
class Field:
    name: str
    type: Type


@dataclass
class Enum:
    name: str
    values: list


@dataclass
class Record:
    name: str
    fields: list
    exception: bool = False


@dataclass
class Variant:
    tag: int
    name: str
    fields: list


@dataclass
class Union:
    name: str
    variants: list


@dataclass
class Op:
    id: int
    name: str
    args: list
    result: Type
    static: bool = False
    generic: bool = False
    noport: bool = False
    area: str = ""

    @property
    def sink(self):
        for a in self.args:
            if a.type.kind == "sink":
                return a
        return None


@dataclass
class SharedSetting:
    name: str
    key: str
    type: str  # bool, int32 or String
    default: str  # as written in the definition


@dataclass
class UserText:
    name: str
    match: str  # whole or prefix
    text: str


@dataclass
class Interface:
    enums: dict = field(default_factory=dict)
    records: dict = field(default_factory=dict)
    unions: dict = field(default_factory=dict)
    ops: list = field(default_factory=list)
    order: list = field(default_factory=list)  # declarations in file order
    areas: list = field(default_factory=list)  # area names in file order
    errors: list = field(default_factory=list)  # ApiError codes, as the wire spells them
    settings: list = field(default_factory=list)  # shared settings in file order
    user_texts: list = field(default_factory=list)  # the texts the user is told, in file order

    def area_ops(self, area):
        return [op for op in self.ops if op.area == area]


class ParseError(Exception):
    pass


def parse_type(text, iface):
    text = text.strip()
    if text.endswith("?"):
        return Type("opt", inner=parse_type(text[:-1], iface))
    m = re.fullmatch(r"List<(.+)>", text)
    if m:
        return Type("list", inner=parse_type(m.group(1), iface))
    m = re.fullmatch(r"sink<(.+)>", text)
    if m:
        return Type("sink", inner=parse_type(m.group(1), iface))
    if text == "Handle":
        return Type("handle")
    if text == "void":
        return Type("void")
    if text in PRIMITIVES:
        return Type("prim", name=text)
    if re.fullmatch(r"[A-Z][A-Za-z0-9]*", text):
        return Type("named", name=text)
    raise ParseError("unknown type: " + text)


def parse_fields(text, iface, sep):
    fields = []
    for part in [p for p in re.split(sep, text.strip()) if p.strip()]:
        m = re.fullmatch(r"\s*([a-z][A-Za-z0-9_]*)\s*:\s*(.+?)\s*", part)
        if not m:
            raise ParseError("bad field: " + part)
        fields.append(Field(m.group(1), parse_type(m.group(2), iface)))
    return fields


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = [re.sub(r"#.*", "", line) for line in f]
    text = "\n".join(lines)
    iface = Interface()
    pos = 0
    block = re.compile(r"\s*(enum|record|exception|union)\s+([A-Z][A-Za-z0-9]*)\s*\{(.*?)\}", re.S)
    area_re = re.compile(r"\s*area[ \t]+([a-z][a-z0-9]*)[ \t]*(?:\n|$)")
    area = ""
    errors_re = re.compile(r"\s*errors\s*\{(.*?)\}", re.S)
    op_re = re.compile(r"\s*op\s+(\d+)\s+([a-z][A-Za-z0-9]*)\s*\((.*?)\)\s*->\s*(\S+)((?:[ \t]+(?:static|generic|noport))*)[ \t]*(?:\n|$)")
    setting_re = re.compile(r'\s*setting[ \t]+([a-z][A-Za-z0-9]*)[ \t]+"([^"\\]+)"[ \t]*:[ \t]*(bool|int32|String)'
                            r'[ \t]*=[ \t]*(true|false|-?\d+|"[^"\\]*")[ \t]*(?:\n|$)')
    user_text_re = re.compile(r'\s*usertext[ \t]+([a-z][A-Za-z0-9]*)[ \t]+(whole|prefix)[ \t]+"([^"\\]+)"[ \t]*(?:\n|$)')
    while pos < len(text):
        if not text[pos:].strip():
            break
        m = user_text_re.match(text, pos)
        if m:
            iface.user_texts.append(UserText(*m.groups()))
            pos = m.end()
            continue
        m = setting_re.match(text, pos)
        if m:
            name, key, kind, default = m.groups()
            if (kind == "bool") != (default in ("true", "false")) or (kind == "String") != default.startswith('"'):
                raise ParseError("setting %s: default %s is no %s" % (name, default, kind))
            iface.settings.append(SharedSetting(name, key, kind, default))
            pos = m.end()
            continue
        m = block.match(text, pos)
        if m:
            kind, name, body = m.group(1), m.group(2), m.group(3)
            if kind == "enum":
                iface.enums[name] = Enum(name, body.split())
            elif kind in ("record", "exception"):
                # Fields are separated by blanks: "name: Type" pairs.
                tokens = re.findall(r"([a-z][A-Za-z0-9_]*)\s*:\s*([^\s]+)", body)
                iface.records[name] = Record(name, [Field(n, parse_type(t, iface)) for n, t in tokens],
                                             exception=(kind == "exception"))
            else:
                variants = []
                for vm in re.finditer(r"(\d+)\s+([a-z][A-Za-z0-9]*)\s*\((.*?)\)", body):
                    variants.append(Variant(int(vm.group(1)), vm.group(2),
                                            parse_fields(vm.group(3), iface, r",")))
                iface.unions[name] = Union(name, variants)
            iface.order.append((kind, name))
            pos = m.end()
            continue
        m = errors_re.match(text, pos)
        if m:
            if iface.errors:
                raise ParseError("the error codes are listed twice")
            iface.errors = m.group(1).split()
            pos = m.end()
            continue
        m = area_re.match(text, pos)
        if m:
            area = m.group(1)
            if area in iface.areas:
                raise ParseError("area %s is opened twice" % area)
            iface.areas.append(area)
            pos = m.end()
            continue
        m = op_re.match(text, pos)
        if m:
            flags = m.group(5).split()
            if not area:
                raise ParseError("operation %s is in no area" % m.group(2))
            iface.ops.append(Op(int(m.group(1)), m.group(2), parse_fields(m.group(3), iface, r","),
                                parse_type(m.group(4), iface), "static" in flags, "generic" in flags,
                                "noport" in flags, area))
            pos = m.end()
            continue
        raise ParseError("cannot parse near: " + text[pos:pos + 60].strip())
    validate(iface)
    return iface


def refuse_twice(kind, declarations, value_of):
    # A name, or what it stands for (a stored key, a text), declared twice.
    names, values = set(), set()
    for d in declarations:
        if d.name in names or value_of(d) in values:
            raise ParseError("%s %s is declared twice" % (kind, d.name))
        names.add(d.name)
        values.add(value_of(d))


def validate(iface):
    known = set(iface.enums) | set(iface.records) | set(iface.unions)

    def check(t):
        if t.inner is not None:
            check(t.inner)
        if t.kind == "named" and t.name not in known:
            raise ParseError("undefined type: " + t.name)

    for r in iface.records.values():
        for f in r.fields:
            check(f.type)
    for u in iface.unions.values():
        for v in u.variants:
            for f in v.fields:
                check(f.type)
    if len(set(iface.errors)) != len(iface.errors):
        raise ParseError("an error code is listed twice")
    for code in iface.errors:
        if not re.fullmatch(r"[A-Z][A-Z0-9]*(_[A-Z0-9]+)*", code):
            raise ParseError("bad error code: " + code)
    for area in iface.areas:
        if not iface.area_ops(area):
            raise ParseError("area %s has no operations" % area)
    refuse_twice("setting", iface.settings, lambda s: s.key)
    refuse_twice("usertext", iface.user_texts, lambda t: t.text)
    ids, names = set(), set()
    for op in iface.ops:
        if op.id in ids:
            raise ParseError("duplicate function id %d" % op.id)
        ids.add(op.id)
        if op.name in names:
            raise ParseError("duplicate operation " + op.name)
        names.add(op.name)
        for a in op.args:
            check(a.type)
        check(op.result)
        if sum(1 for a in op.args if a.type.kind == "sink") > 1:
            raise ParseError(op.name + ": more than one sink")


def canonical(iface):
    parts = []
    for kind, name in iface.order:
        if kind == "enum":
            parts.append("enum %s{%s}" % (name, ",".join(iface.enums[name].values)))
        elif kind in ("record", "exception"):
            r = iface.records[name]
            parts.append("%s %s{%s}" % (kind, name, ",".join("%s:%s" % (f.name, f.type.canonical()) for f in r.fields)))
        else:
            u = iface.unions[name]
            parts.append("union %s{%s}" % (name, ",".join(
                "%d %s(%s)" % (v.tag, v.name, ",".join("%s:%s" % (f.name, f.type.canonical()) for f in v.fields))
                for v in u.variants)))
    for op in sorted(iface.ops, key=lambda o: o.id):
        flags = "".join(" " + f for f, on in (("static", op.static), ("generic", op.generic), ("noport", op.noport)) if on)
        parts.append("op %d %s(%s)->%s%s" % (
            op.id, op.name, ",".join("%s:%s" % (a.name, a.type.canonical()) for a in op.args),
            op.result.canonical(), flags))
    return ";".join(parts)


def content_hash(iface):
    h = 0x811C9DC5
    for b in canonical(iface).encode("utf-8"):
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h - (1 << 32) if h >= (1 << 31) else h


def upper_first(name):
    return name[0].upper() + name[1:]


def area_class(area, suffix):
    return upper_first(area) + suffix


# --------------------------------------------------------------------------
# Type mapping per side.

class Side:
    def __init__(self, iface, ns, string, list_tmpl):
        self.iface = iface
        self.ns = ns
        self.string = string
        self.list_tmpl = list_tmpl

    def cpp(self, t):
        if t.kind == "prim":
            return {
                "String": self.string, "bool": "bool", "int32": "std::int32_t", "int64": "std::int64_t",
                "uint16": "std::uint16_t", "uint32": "std::uint32_t", "uint64": "std::uint64_t",
            }[t.name]
        if t.kind == "opt":
            return "std::optional<%s>" % self.cpp(t.inner)
        if t.kind == "list":
            return "%s<%s>" % (self.list_tmpl, self.cpp(t.inner))
        if t.kind == "named":
            return "%s::%s" % (self.ns, t.name)
        if t.kind == "sink":
            return self.cpp(t.inner)
        raise ValueError(t)

    def param(self, t):
        if t.kind == "prim" and t.name != "String":
            return self.cpp(t)
        if t.kind == "named" and t.name in self.iface.enums:
            return self.cpp(t)
        return "const %s&" % self.cpp(t)


HEADER_NOTE = "// Generated by tools/cfidl/cfidl.py from src/native/interface/confera.cfidl. Do not edit.\n"


def gen_shared_settings(iface, ns, path):
    # The stored settings that both sides read: one key and one default for
    # each, so the core never falls back to a value the application does not.
    t = [HEADER_NOTE, "#pragma once\n", "#include <cstdint>\n", "namespace %s::shared_settings {\n" % ns,
         "template <typename T>", "struct SharedSetting {", "    const char* key;", "    T defaultValue;", "};\n"]
    cpp = {"bool": "bool", "int32": "std::int32_t", "String": "const char*"}
    for s in iface.settings:
        t.append('inline constexpr SharedSetting<%s> %s{"%s", %s};' % (cpp[s.type], s.name, s.key, s.default))
    t.append("\n} // namespace %s::shared_settings" % ns)
    write_file(path, "\n".join(t) + "\n")


def gen_user_texts(iface, ns, path):
    # The failures the user is told about in the core's own words: the core
    # sends them by these names, the application shows an internal error's
    # message only when it is one of them, so neither side types them.
    t = [HEADER_NOTE, "#pragma once\n", "#include <array>", "#include <cstddef>\n",
         "namespace %s::user_texts {\n" % ns,
         "// A whole text is the message as it stands; after a prefix the core adds",
         "// a detail (the file, what was exported), and a message that begins with",
         "// it is shown as a whole.",
         "enum class Match { whole, prefix };\n",
         "// Which declared text a message is: callers branch on it, never on the",
         "// words.",
         "enum class Name {"]
    t += ["    %s," % u.name for u in iface.user_texts]
    t += ["};\n",
          "struct UserText {", "    Name name;", "    Match match;", "    const char* text; // UTF-8", "};\n"]
    for u in iface.user_texts:
        t.append('inline constexpr char %s[] = "%s";' % (u.name, u.text))
    t.append("\ninline constexpr std::size_t kUserTextCount = %d;\n" % len(iface.user_texts))
    t.append("// Every text, in the definition's order.")
    t.append("inline constexpr std::array<UserText, kUserTextCount> kUserTexts{{")
    t += ["    {Name::%s, Match::%s, %s}," % (u.name, u.match, u.name) for u in iface.user_texts]
    t.append("}};\n")
    t.append("} // namespace %s::user_texts" % ns)
    write_file(path, "\n".join(t) + "\n")


def emit_enums(side, out):
    for e in side.iface.enums.values():
        out.append("enum class %s : std::int32_t {" % e.name)
        for i, v in enumerate(e.values):
            out.append("    %s = %d," % (v, i))
        out.append("};")
        out.append("inline constexpr std::int32_t k%sCount = %d;\n" % (e.name, len(e.values)))


def emit_record_struct(side, r, out):
    out.append("struct %s {" % r.name)
    for f in r.fields:
        out.append("    %s %s;" % (side.cpp(f.type), f.name))
    out.append("")
    out.append("    friend bool operator==(const %s&, const %s&) = default;" % (r.name, r.name))
    out.append("};\n")


def emit_union(side, u, out):
    out.append("// A tagged union: one struct per variant, held in a std::variant whose")
    out.append("// alternative index is the wire tag.")
    out.append("struct %s {" % u.name)
    for v in u.variants:
        out.append("    struct %s {" % upper_first(v.name))
        for f in v.fields:
            out.append("        %s %s;" % (side.cpp(f.type), f.name))
        out.append("        friend bool operator==(const %s&, const %s&) = default;" % (upper_first(v.name), upper_first(v.name)))
        out.append("    };")
    out.append("    using Value = std::variant<%s>;" % ", ".join(upper_first(v.name) for v in u.variants))
    out.append("    Value value;\n")
    out.append("    friend bool operator==(const %s&, const %s&) = default;" % (u.name, u.name))
    out.append("};\n")


def ordered_records(iface, include_exceptions):
    # Records in dependency order (a record after the records it holds).
    done, result = set(), []

    def visit(name):
        if name in done or name not in iface.records:
            return
        done.add(name)
        for f in iface.records[name].fields:
            t = f.type
            while t.inner is not None:
                t = t.inner
            if t.kind == "named":
                visit(t.name)
        result.append(iface.records[name])

    for kind, name in iface.order:
        if kind in ("record", "exception"):
            visit(name)
    return [r for r in result if include_exceptions or not r.exception]


def field_write(side, t, expr):
    return "Codec<%s>::write(w, %s);" % (side.cpp(t), expr)


def field_read(side, t):
    return "Codec<%s>::read(r)" % side.cpp(t)


def emit_codec_decls(side, out, records):
    q = side.ns + "::"
    for e in side.iface.enums.values():
        out.append("template <> struct Codec<%s%s> {" % (q, e.name))
        out.append("    static void write(WireSerializer& w, %s%s v);" % (q, e.name))
        out.append("    static %s%s read(WireDeserializer& r);" % (q, e.name))
        out.append("};")
    for r in records:
        out.append("template <> struct Codec<%s%s> {" % (q, r.name))
        out.append("    static void write(WireSerializer& w, const %s%s& v);" % (q, r.name))
        out.append("    static %s%s read(WireDeserializer& r);" % (q, r.name))
        out.append("};")
    for u in side.iface.unions.values():
        out.append("template <> struct Codec<%s%s> {" % (q, u.name))
        out.append("    static void write(WireSerializer& w, const %s%s& v);" % (q, u.name))
        out.append("    static %s%s read(WireDeserializer& r);" % (q, u.name))
        out.append("};")


def emit_codec_defs(side, out, records, ctor):
    q = side.ns + "::"
    for e in side.iface.enums.values():
        n = q + e.name
        out.append("void Codec<%s>::write(WireSerializer& w, %s v) { w.writeI32(static_cast<std::int32_t>(v)); }\n" % (n, n))
        out.append("%s Codec<%s>::read(WireDeserializer& r)\n{" % (n, n))
        out.append("    const std::int32_t index = r.readI32();")
        out.append("    if (index < 0 || index >= %sk%sCount)" % (q, e.name))
        out.append("        throw RangeError(\"%s index out of range: \" + std::to_string(index));" % e.name)
        out.append("    return static_cast<%s>(index);\n}\n" % n)
    for r in records:
        n = q + r.name
        getter = (lambda f: "v.%s()" % f) if (r.exception and ctor) else (lambda f: "v.%s" % f)
        out.append("void Codec<%s>::write(WireSerializer& w, const %s& v)\n{" % (n, n))
        for f in r.fields:
            out.append("    " + field_write(side, f.type, getter(f.name)))
        out.append("}\n")
        out.append("%s Codec<%s>::read(WireDeserializer& r)\n{" % (n, n))
        # Locals keep the reads in wire order, one statement each.
        for f in r.fields:
            out.append("    auto %s = %s;" % (f.name, field_read(side, f.type)))
        args = ", ".join("std::move(%s)" % f.name for f in r.fields)
        if r.exception and ctor:
            out.append("    return %s(%s);\n}\n" % (n, args))
        else:
            out.append("    return %s{%s};\n}\n" % (n, args))
    for u in side.iface.unions.values():
        n = q + u.name
        out.append("void Codec<%s>::write(WireSerializer& w, const %s& v)\n{" % (n, n))
        out.append("    w.writeI32(static_cast<std::int32_t>(v.value.index()));")
        out.append("    std::visit([&w](const auto& variant) {")
        out.append("        using V = std::decay_t<decltype(variant)>;")
        for v in u.variants:
            out.append("        if constexpr (std::is_same_v<V, %s::%s>) {" % (n, upper_first(v.name)))
            if not v.fields:
                out.append("            (void)variant;")
                out.append("            (void)w;")
            for f in v.fields:
                out.append("            " + field_write(side, f.type, "variant." + f.name))
            out.append("        }")
        out.append("    }, v.value);")
        out.append("}\n")
        out.append("%s Codec<%s>::read(WireDeserializer& r)\n{" % (n, n))
        out.append("    switch (r.readI32()) {")
        for v in u.variants:
            out.append("    case %d: {" % v.tag)
            for f in v.fields:
                out.append("        auto %s = %s;" % (f.name, field_read(side, f.type)))
            args = ", ".join("std::move(%s)" % f.name for f in v.fields)
            out.append("        return %s{%s::%s{%s}};" % (n, n, upper_first(v.name), args))
            out.append("    }")
        out.append("    default:")
        out.append("        throw NotImplementedError();")
        out.append("    }")
        out.append("}\n")


# Set by the "outputs" command: write_file then only records the paths.
LISTED = None


def write_file(path, text):
    if LISTED is not None:
        LISTED.append(path)
        return
    # Rewrite only on change, so an unchanged definition rebuilds nothing.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# --------------------------------------------------------------------------
# Client side.

def gen_client(iface, out_dir):
    side = Side(iface, "cf", "QString", "QList")
    h = content_hash(iface)
    records = ordered_records(iface, include_exceptions=False)
    all_records = ordered_records(iface, include_exceptions=True)

    t = [HEADER_NOTE, "#pragma once\n", "#include <cstdint>", "#include <optional>", "#include <variant>\n",
         "#include <QList>", "#include <QString>\n", '#include "native/api_error.h"\n', "namespace cf {\n",
         "// Identifies this version of the call interface; the core reports its own.",
         "inline constexpr std::int32_t kInterfaceContentHash = %d;\n" % h]
    emit_enums(side, t)
    for r in records:
        emit_record_struct(side, r, t)
    for u in iface.unions.values():
        emit_union(side, u, t)
    for e in iface.enums.values():
        t.append("QString toString(%s value);" % e.name)
    for u in iface.unions.values():
        t.append("QString toString(const %s& value);" % u.name)
    t.append("\n} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/core_types.h"), "\n".join(t) + "\n")
    gen_shared_settings(iface, "cf", os.path.join(out_dir, "native/generated/shared_settings.h"))
    gen_user_texts(iface, "cf", os.path.join(out_dir, "native/generated/user_texts.h"))

    c = [HEADER_NOTE, '#include "native/generated/core_types.h"\n', "namespace cf {\n"]
    for e in iface.enums.values():
        c.append("QString toString(%s value)\n{" % e.name)
        c.append("    switch (value) {")
        for v in e.values:
            c.append('    case %s::%s: return QStringLiteral("%s.%s");' % (e.name, v, e.name, v))
        c.append("    }")
        c.append('    return QStringLiteral("%s.") + QString::number(static_cast<int>(value));\n}\n' % e.name)
    for u in iface.unions.values():
        c.append("QString toString(const %s& value)\n{" % u.name)
        c.append("    return std::visit([](const auto& v) -> QString {")
        c.append("        using V = std::decay_t<decltype(v)>;")
        for v in u.variants:
            parts = ", ".join("%s: %%%d" % (f.name, i + 1) for i, f in enumerate(v.fields))
            # One multi-argument arg() call: a value holding "%2" must not be
            # substituted again by a later argument.
            values = ", ".join("v." + f.name if f.type.name == "String" else "QString::number(v.%s)" % f.name
                               for f in v.fields)
            args = ".arg(%s)" % values if v.fields else ""
            c.append("        if constexpr (std::is_same_v<V, %s::%s>)" % (u.name, upper_first(v.name)))
            c.append('            return QStringLiteral("%s.%s(%s)")%s;' % (u.name, v.name, parts, args))
        c.append("    }, value.value);\n}\n")
    c.append("} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/core_types.cpp"), "\n".join(c) + "\n")

    w = [HEADER_NOTE, "#pragma once\n", '#include "native/generated/core_types.h"',
         '#include "native/wire/client_codec.h"\n', "namespace cfwire {\n"]
    emit_codec_decls(side, w, all_records)
    w.append("\n} // namespace cfwire")
    write_file(os.path.join(out_dir, "native/generated/core_types_wire.h"), "\n".join(w) + "\n")

    wc = [HEADER_NOTE, '#include "native/generated/core_types_wire.h"\n', "#include <string>\n",
          "namespace cfwire {\n"]
    emit_codec_defs(side, wc, all_records, ctor=True)
    wc.append("} // namespace cfwire")
    write_file(os.path.join(out_dir, "native/generated/core_types_wire.cpp"), "\n".join(wc) + "\n")

    # Method declarations, included in the body of class ConferaApi.
    m = [HEADER_NOTE]
    for op in iface.ops:
        if op.static:
            continue
        m.append("    %s %s(%s) const;" % (client_return(side, op), op.name, client_params(side, op)))
    write_file(os.path.join(out_dir, "native/generated/confera_api_methods.inc"), "\n".join(m) + "\n")

    s = [HEADER_NOTE, '#include "native/bridge/confera_api.h"\n', '#include "native/bridge/call_builder.h"', '#include "native/bridge/core_stream_sink.h"',
         '#include "native/generated/core_types_wire.h"\n', "namespace cf {\n", "using cfwire::Codec;\n"]
    for op in iface.ops:
        if op.static:
            continue
        s.append("%s ConferaApi::%s(%s) const\n{" % (client_return(side, op), op.name, client_params(side, op)))
        s.append("    CallBuilder call = CallBuilder::onHandle(*this);")
        sink = op.sink
        if sink:
            s.append("    CoreStreamSink<%s> sink;" % side.cpp(sink.type.inner))
        for a in op.args:
            if a.type.kind == "sink":
                s.append("    sink.writeTo(call.writer());")
            else:
                s.append("    Codec<%s>::write(call.writer(), %s);" % (side.cpp(a.type), a.name))
        decoding = "ErrorDecoding::none" if op.generic else "ErrorDecoding::apiError"
        if sink:
            s.append("    call.sendDroppingReply<%s>(%d, sink);" % (result_cpp(side, op.result), op.id))
            s.append("    return sink.stream();")
        else:
            s.append("    return call.send<%s>(%d, %s);" % (result_cpp(side, op.result), op.id, decoding))
        s.append("}\n")
    # Function ids and argument writers of the two operations without a handle.
    for op in iface.ops:
        if not op.static:
            continue
        params = ", ".join("%s %s" % (side.param(a.type), a.name) for a in op.args)
        s.append("void write%sArgs(cfwire::WireSerializer& w, %s)\n{" % (upper_first(op.name), params))
        for a in op.args:
            s.append("    Codec<%s>::write(w, %s);" % (side.cpp(a.type), a.name))
        s.append("}\n")
    s.append("} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/confera_api_stubs.cpp"), "\n".join(s) + "\n")

    gen_port(side, iface, out_dir)

    st = [HEADER_NOTE, "#pragma once\n", '#include "native/generated/core_types.h"',
          '#include "native/wire/wire_primitives.h"\n', "namespace cf {\n"]
    for op in iface.ops:
        if op.static:
            params = ", ".join("%s %s" % (side.param(a.type), a.name) for a in op.args)
            st.append("inline constexpr std::int32_t kFunctionId%s = %d;" % (upper_first(op.name), op.id))
            st.append("void write%sArgs(cfwire::WireSerializer& w, %s);" % (upper_first(op.name), params))
    st.append("\n} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/static_ops.h"), "\n".join(st) + "\n")


def port_ops(iface, area=None):
    return [op for op in iface.ops if not op.static and not op.noport and (area is None or op.area == area)]


def port_areas(iface):
    # Telemetry and the lifecycle calls stay off the port: no area port for them.
    return [area for area in iface.areas if port_ops(iface, area)]


def mock_method(side, op):
    ret = client_return(side, op)
    # Commas inside template arguments must be parenthesised for gmock.
    return "    MOCK_METHOD(%s, %s, (%s), (const, override));" % (
        "(" + ret + ")" if "," in ret else ret, op.name,
        ", ".join(("(" + part + ")" if "," in part else part) for part in split_params(side, op)))


def gen_mock(side, out_dir, name, port, port_header, ops):
    # The class is declared here and defined once in the .cpp: its vtable, its
    # constructor and destructor and the NiceMock and StrictMock around it are
    # compiled into the test support library, not into every test.
    mock = "Mock" + port
    base = "mock_" + name
    h = [HEADER_NOTE, "#pragma once\n", "#include <gmock/gmock.h>\n", '#include "%s"\n' % port_header,
         "namespace cf {\n",
         "// Defined, with its NiceMock and StrictMock, in the test support library",
         "// (cf_port_mocks): a test compiles only the calls it sets up.",
         "class %s : public %s {" % (mock, port), "public:",
         "    %s();" % mock, "    ~%s() override;\n" % mock]
    for op in ops:
        h.append(mock_method(side, op))
    h.append("};\n")
    h.append("} // namespace cf\n")
    h.append("extern template class testing::NiceMock<cf::%s>;" % mock)
    h.append("extern template class testing::StrictMock<cf::%s>;" % mock)
    write_file(os.path.join(out_dir, "native/generated/%s.h" % base), "\n".join(h) + "\n")

    c = [HEADER_NOTE, '#include "native/generated/%s.h"\n' % base, "namespace cf {\n",
         "%s::%s() = default;" % (mock, mock), "%s::~%s() = default;\n" % (mock, mock),
         "} // namespace cf\n",
         "template class testing::NiceMock<cf::%s>;" % mock,
         "template class testing::StrictMock<cf::%s>;" % mock]
    write_file(os.path.join(out_dir, "native/generated/%s.cpp" % base), "\n".join(c) + "\n")


def gen_port(side, iface, out_dir):
    ops = port_ops(iface)
    areas = port_areas(iface)
    for area in areas:
        port = area_class(area, "Port")
        p = [HEADER_NOTE, "#pragma once\n", "#include <optional>\n", "#include <QList>", "#include <QString>\n",
             "#include <qcoro/qcorotask.h>\n", '#include "native/generated/core_types.h"',
             '#include "platform/async/stream.h"\n', "namespace cf {\n",
             "// The %s operations of the core." % area,
             "class %s {" % port, "public:", "    virtual ~%s() = default;\n" % port]
        for op in port_ops(iface, area):
            p.append("    virtual %s %s(%s) const = 0;" % (client_return(side, op), op.name, client_params(side, op)))
        p.append("};\n")
        p.append("} // namespace cf")
        write_file(os.path.join(out_dir, "native/generated/%s_port.h" % area), "\n".join(p) + "\n")
        gen_mock(side, out_dir, area + "_port", port, "native/generated/%s_port.h" % area, port_ops(iface, area))

    p = [HEADER_NOTE, "#pragma once\n"]
    p += ['#include "native/generated/%s_port.h"' % area for area in areas]
    p += ["", "namespace cf {\n",
          "// What features may ask of the core: every operation but opening it, the",
          "// exit call and telemetry, one base per area. Features depend on this",
          "// interface only, so a test can put scripted behaviour in its place.",
          "class ConferaApiPort\n    : %s {" % ",\n      ".join("public " + area_class(a, "Port") for a in areas),
          "public:", "    ~ConferaApiPort() override = default;", "};\n",
          "inline constexpr int kConferaApiPortOperationCount = %d;\n" % len(ops),
          "} // namespace cf"]
    write_file(os.path.join(out_dir, "native/generated/confera_api_port.h"), "\n".join(p) + "\n")

    a = [HEADER_NOTE, "#pragma once\n", "#include <memory>\n", '#include "native/bridge/confera_api.h"',
         '#include "native/generated/confera_api_port.h"\n', "namespace cf {\n",
         "// The port over the opened core: each operation goes to the handle's",
         "// method of the same name with the same arguments, and its task or",
         "// stream comes back unchanged. It neither owns nor closes the core.",
         "class ConferaApiAdapter final : public ConferaApiPort {", "public:",
         "    explicit ConferaApiAdapter(std::shared_ptr<const ConferaApi> api) : m_api(std::move(api)) {}\n",
         "    const std::shared_ptr<const ConferaApi>& api() const { return m_api; }\n"]
    for op in ops:
        a.append("    %s %s(%s) const override;" % (client_return(side, op), op.name, client_params(side, op)))
    a.append("\nprivate:")
    a.append("    std::shared_ptr<const ConferaApi> m_api;")
    a.append("};\n")
    a.append("} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/confera_api_adapter.h"), "\n".join(a) + "\n")

    c = [HEADER_NOTE, '#include "native/generated/confera_api_adapter.h"\n', "namespace cf {\n"]
    for op in ops:
        c += forwarding_definition(side, "ConferaApiAdapter", op, "m_api")
    c.append("} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/confera_api_adapter.cpp"), "\n".join(c) + "\n")

    gen_area_mocks(side, iface, out_dir)


def gen_area_mocks(side, iface, out_dir):
    # The whole port for tests over the real providers, made of the area
    # mocks: a test includes and compiles the mocks of the areas it scripts
    # only, not a mock of every operation. Each area's accessor and member
    # are named after the area.
    areas = port_areas(iface)
    cls = "MockAreaPorts"
    nice = {a: "testing::NiceMock<Mock%s>" % area_class(a, "Port") for a in areas}
    h = [HEADER_NOTE, "#pragma once\n", "#include <memory>\n", "#include <gmock/gmock.h>\n",
         '#include "native/generated/confera_api_port.h"\n', "namespace cf {\n"]
    h += ["class Mock%s;" % area_class(a, "Port") for a in areas]
    h += ["",
          "// The whole port over one NiceMock per area: a test scripts an area",
          "// through its accessor (`EXPECT_CALL(ports->meetings(), listMeetings())`",
          "// with that area's mock header included); calls to the others get",
          "// gmock's defaults.",
          "class %s final : public ConferaApiPort {" % cls, "public:",
          "    %s();" % cls, "    ~%s() override;\n" % cls]
    h += ["    %s& %s() const;" % (nice[a], a) for a in areas]
    h += ["",
          "    // Verifies and forgets what was expected of every area; false when",
          "    // an expectation was not met.",
          "    bool verifyAndClearExpectations() const;\n"]
    ops = port_ops(iface)
    for op in ops:
        h.append("    %s %s(%s) const override;" % (client_return(side, op), op.name, client_params(side, op)))
    h.append("\nprivate:")
    h += ["    std::shared_ptr<%s> m_%s;" % (nice[a], a) for a in areas]
    h += ["};\n", "} // namespace cf"]
    write_file(os.path.join(out_dir, "native/generated/mock_area_ports.h"), "\n".join(h) + "\n")

    c = [HEADER_NOTE, '#include "native/generated/mock_area_ports.h"\n']
    c += ['#include "native/generated/mock_%s_port.h"' % a for a in areas]
    c += ["", "namespace cf {\n", "%s::%s()" % (cls, cls)]
    c.append("    : " + ",\n      ".join("m_%s(std::make_shared<%s>())" % (a, nice[a]) for a in areas))
    c += ["{", "}\n", "%s::~%s() = default;\n" % (cls, cls)]
    for a in areas:
        c += ["%s& %s::%s() const\n{" % (nice[a], cls, a), "    return *m_%s;" % a, "}\n"]
    c += ["bool %s::verifyAndClearExpectations() const\n{" % cls, "    bool met = true;"]
    c += ["    met = testing::Mock::VerifyAndClearExpectations(m_%s.get()) && met;" % a for a in areas]
    c += ["    return met;", "}\n"]
    for op in ops:
        c += forwarding_definition(side, cls, op, "m_" + op.area)
    c.append("} // namespace cf")
    write_file(os.path.join(out_dir, "native/generated/mock_area_ports.cpp"), "\n".join(c) + "\n")


def forwarding_definition(side, cls, op, target):
    # cls's override of op, handing the call to target unchanged.
    names = ", ".join(x.name for x in op.args if x.type.kind != "sink")
    return ["%s %s::%s(%s) const\n{" % (client_return(side, op), cls, op.name, client_params(side, op)),
            "    return %s->%s(%s);" % (target, op.name, names), "}\n"]


def split_params(side, op):
    return ["%s %s" % (side.param(a.type), a.name) for a in op.args if a.type.kind != "sink"]


def result_cpp(side, t):
    return "void" if t.kind == "void" else side.cpp(t)


def client_return(side, op):
    if op.sink:
        return "Stream<%s>" % side.cpp(op.sink.type.inner)
    return "QCoro::Task<%s>" % result_cpp(side, op.result)


def client_params(side, op):
    return ", ".join("%s %s" % (side.param(a.type), a.name) for a in op.args if a.type.kind != "sink")


# --------------------------------------------------------------------------
# Core side.

def gen_core(iface, out_dir):
    side = Side(iface, "cfcore", "std::string", "std::vector")
    h = content_hash(iface)
    records = ordered_records(iface, include_exceptions=True)

    t = [HEADER_NOTE, "#pragma once\n", "#include <cstdint>", "#include <optional>", "#include <string>",
         "#include <variant>", "#include <vector>\n", "namespace cfcore {\n",
         "inline constexpr std::int32_t kInterfaceContentHash = %d;\n" % h]
    emit_enums(side, t)
    for r in records:
        emit_record_struct(side, r, t)
    for u in iface.unions.values():
        emit_union(side, u, t)
    t.append("} // namespace cfcore")
    write_file(os.path.join(out_dir, "cfcore/generated/core_types.h"), "\n".join(t) + "\n")
    gen_shared_settings(iface, "cfcore", os.path.join(out_dir, "cfcore/generated/shared_settings.h"))
    gen_user_texts(iface, "cfcore", os.path.join(out_dir, "cfcore/generated/user_texts.h"))

    w = [HEADER_NOTE, "#pragma once\n", '#include "cfcore/generated/core_types.h"',
         '#include "wire/core_codec.h"\n', "namespace cfwire {\n"]
    emit_codec_decls(side, w, records)
    w.append("\n} // namespace cfwire")
    write_file(os.path.join(out_dir, "cfcore/generated/core_types_wire.h"), "\n".join(w) + "\n")

    wc = [HEADER_NOTE, '#include "cfcore/generated/core_types_wire.h"\n', "#include <string>\n",
          "namespace cfwire {\n"]
    emit_codec_defs(side, wc, records, ctor=False)
    wc.append("} // namespace cfwire")
    write_file(os.path.join(out_dir, "cfcore/generated/core_types_wire.cpp"), "\n".join(wc) + "\n")

    # Argument records, the handler interface and the dispatcher.
    o = [HEADER_NOTE, "#pragma once\n", "#include <cstdint>", "#include <memory>", "#include <string>\n",
         '#include "cfcore/generated/core_types.h"', '#include "call.h"\n', "namespace cfcore {\n",
         "// The decoded arguments of one request, in wire order. `handle` is the",
         "// address the client sent; `sink` the stream's port.\n"]
    for op in iface.ops:
        o.append("struct %sArgs {" % upper_first(op.name))
        if not op.static:
            o.append("    std::uint64_t handle = 0;")
        for a in op.args:
            if a.type.kind == "sink":
                o.append("    StreamSink<%s> %s;" % (side.cpp(a.type.inner), a.name))
            else:
                o.append("    %s %s{};" % (side.cpp(a.type), a.name))
        o.append("};\n")
    o.append("// One interface per area, one virtual per operation. The defaults answer")
    o.append("// that the operation is not available in this core (a stream: one error")
    o.append("// item, then its end).")
    for area in iface.areas:
        cls = area_class(area, "Handlers")
        o.append("class %s {" % cls)
        o.append("public:")
        o.append("    virtual ~%s() = default;\n" % cls)
        for op in iface.area_ops(area):
            o.append("    virtual void %s(%s call, %sArgs args);" % (op.name, core_call_type(side, op), upper_first(op.name)))
        o.append("};\n")
    o.append("// The handlers of every area in one object.")
    o.append("class CoreHandlers : %s {" % ", ".join("public " + area_class(a, "Handlers") for a in iface.areas))
    o.append("public:")
    o.append("    ~CoreHandlers() override = default;")
    o.append("};\n")
    o.append("// Where each area's requests go. An area left null answers that its")
    o.append("// operations are not available.")
    o.append("struct CoreAreas {")
    for area in iface.areas:
        o.append("    %s* %s = nullptr;" % (area_class(area, "Handlers"), area))
    o.append("};\n")
    o.append("// One decoded request: the function id and its arguments record.")
    o.append("struct DecodedRequest {")
    o.append("    std::int32_t functionId = 0;")
    o.append("    std::shared_ptr<void> args;")
    o.append("    // The port of the stream sink argument; 0 for single-result operations.")
    o.append("    std::int64_t sinkPort = 0;")
    o.append("};\n")
    o.append("// Decodes the arguments of `functionId`; throws on an unknown id")
    o.append("// (std::invalid_argument) and on undecodable arguments (the wire errors).")
    o.append("DecodedRequest decodeRequest(std::int32_t functionId, cfwire::WireDeserializer& reader);\n")
    o.append("// Hands a decoded request to its area's handler with a call on `replyPort`.")
    o.append("void invokeHandler(CoreAreas& areas, std::int64_t replyPort, DecodedRequest request);")
    o.append("void invokeHandler(CoreHandlers& handlers, std::int64_t replyPort, DecodedRequest request);\n")
    o.append("// Writes decoded arguments back in wire order; used to check decoding.")
    o.append("void encodeRequestArgs(const DecodedRequest& request, cfwire::WireSerializer& w);\n")
    o.append("// Answers an undecodable request on its reply port.")
    o.append("void replyBadRequest(std::int64_t replyPort, std::int32_t functionId, const std::string& why);\n")
    o.append("// The name of the operation with this function id, or nullptr.")
    o.append("const char* operationName(std::int32_t functionId);\n")
    o.append("// init and exitNow: the operations that carry no handle.")
    o.append("bool isStaticOperation(std::int32_t functionId);\n")
    o.append("} // namespace cfcore")
    write_file(os.path.join(out_dir, "cfcore/generated/core_ops.h"), "\n".join(o) + "\n")

    d = [HEADER_NOTE, '#include "cfcore/generated/core_ops.h"\n', "#include <stdexcept>\n",
         '#include "cfcore/generated/core_types_wire.h"\n', "namespace cfcore {\n", "using cfwire::Codec;\n"]
    for op in iface.ops:
        d.append("void %s::%s(%s call, %sArgs args)\n{" % (area_class(op.area, "Handlers"), op.name, core_call_type(side, op), upper_first(op.name)))
        if op.sink:
            d.append("    args.%s.fail(notAvailableMessage(\"%s\"));" % (op.sink.name, op.name))
            d.append("    args.%s.end();" % op.sink.name)
            if op.result.kind == "void":
                d.append("    call.ok();")
            else:
                d.append("    call.ok({});")
        else:
            d.append("    (void)args;")
            d.append("    call.notAvailable(\"%s\");" % op.name)
        d.append("}\n")
    d.append("DecodedRequest decodeRequest(std::int32_t functionId, cfwire::WireDeserializer& r)\n{")
    d.append("    switch (functionId) {")
    for op in iface.ops:
        A = upper_first(op.name) + "Args"
        d.append("    case %d: {" % op.id)
        d.append("        auto args = std::make_shared<%s>();" % A)
        if not op.static:
            d.append("        args->handle = r.readU64();")
        for a in op.args:
            if a.type.kind == "sink":
                d.append("        args->%s = StreamSink<%s>(r);" % (a.name, side.cpp(a.type.inner)))
            else:
                d.append("        args->%s = Codec<%s>::read(r);" % (a.name, side.cpp(a.type)))
        sink = ("args->%s.port()" % op.sink.name) if op.sink else "0"
        d.append("        const std::int64_t sinkPort = %s;" % sink)
        d.append("        return DecodedRequest{functionId, std::move(args), sinkPort};")
        d.append("    }")
    d.append("    default:")
    d.append("        throw std::invalid_argument(\"unknown function id \" + std::to_string(functionId));")
    d.append("    }")
    d.append("}\n")
    d.append("namespace {\n")
    d.append("template <typename Handlers>")
    d.append("Handlers& orDefault(Handlers* handlers)")
    d.append("{")
    d.append("    static Handlers unavailable;")
    d.append("    return handlers ? *handlers : unavailable;")
    d.append("}\n")
    d.append("} // namespace\n")
    d.append("void invokeHandler(CoreAreas& areas, std::int64_t replyPort, DecodedRequest request)\n{")
    d.append("    switch (request.functionId) {")
    for op in sorted(iface.ops, key=lambda o: o.id):
        A = upper_first(op.name) + "Args"
        d.append("    case %d:" % op.id)
        d.append("        orDefault(areas.%s).%s(%s(replyPort), std::move(*static_cast<%s*>(request.args.get())));" % (op.area, op.name, core_call_type(side, op), A))
        d.append("        return;")
    d.append("    default:")
    d.append("        replyBadRequest(replyPort, request.functionId, \"unknown function id\");")
    d.append("    }")
    d.append("}\n")
    d.append("void invokeHandler(CoreHandlers& handlers, std::int64_t replyPort, DecodedRequest request)\n{")
    d.append("    CoreAreas areas{%s};" % ", ".join(".%s = &handlers" % a for a in iface.areas))
    d.append("    invokeHandler(areas, replyPort, std::move(request));")
    d.append("}\n")
    d.append("void encodeRequestArgs(const DecodedRequest& request, cfwire::WireSerializer& w)\n{")
    d.append("    switch (request.functionId) {")
    for op in iface.ops:
        A = upper_first(op.name) + "Args"
        d.append("    case %d: {" % op.id)
        d.append("        const auto& args = *static_cast<const %s*>(request.args.get());" % A)
        if not op.static:
            d.append("        w.writeU64(args.handle);")
        if not op.args:
            d.append("        (void)args;")
        for a in op.args:
            if a.type.kind == "sink":
                d.append("        args.%s.writeTo(w);" % a.name)
            else:
                d.append("        Codec<%s>::write(w, args.%s);" % (side.cpp(a.type), a.name))
        d.append("        return;")
        d.append("    }")
    d.append("    default:")
    d.append("        return;")
    d.append("    }")
    d.append("}\n")
    d.append("void replyBadRequest(std::int64_t replyPort, std::int32_t functionId, const std::string& why)\n{")
    d.append("    const char* name = operationName(functionId);")
    d.append("    postMessage(replyPort, frameError(\"BAD_REQUEST\", std::string(\"undecodable request for \")")
    d.append("                                      + (name ? name : std::to_string(functionId).c_str()) + \": \" + why));")
    d.append("}\n")
    d.append("const char* operationName(std::int32_t functionId)\n{")
    d.append("    switch (functionId) {")
    for op in iface.ops:
        d.append('    case %d: return "%s";' % (op.id, op.name))
    d.append("    default: return nullptr;")
    d.append("    }")
    d.append("}\n")
    d.append("bool isStaticOperation(std::int32_t functionId)\n{")
    d.append("    return %s;" % " || ".join("functionId == %d" % op.id for op in iface.ops if op.static))
    d.append("}\n")
    d.append("} // namespace cfcore")
    write_file(os.path.join(out_dir, "cfcore/generated/core_ops.cpp"), "\n".join(d) + "\n")
    gen_core_error_codes(iface, out_dir)


def error_code_name(code):
    """PHONE_INVALID -> phoneInvalid."""
    words = code.lower().split("_")
    return words[0] + "".join(w.capitalize() for w in words[1:])


def gen_core_error_codes(iface, out_dir):
    e = [HEADER_NOTE, "#pragma once\n", "#include <array>", "#include <cstddef>\n", "namespace cfcore {\n",
         "// The codes an ApiError carries, in the order of the definition's list.",
         "enum class CoreErrorCode {"]
    e += ["    %s," % error_code_name(c) for c in iface.errors]
    e.append("};\n")
    e.append("inline constexpr std::size_t kCoreErrorCodeCount = %d;\n" % len(iface.errors))
    e.append("inline constexpr std::array<const char*, kCoreErrorCodeCount> kCoreErrorWireCodes{{")
    e += ['    "%s",' % c for c in iface.errors]
    e.append("}};\n")
    e.append("// The code as it goes on the wire, e.g. \"INTERNAL_ERROR\".")
    e.append("constexpr const char* wireCode(CoreErrorCode code)\n{")
    e.append("    return kCoreErrorWireCodes[static_cast<std::size_t>(code)];")
    e.append("}\n")
    e.append("} // namespace cfcore")
    write_file(os.path.join(out_dir, "cfcore/generated/core_error_codes.h"), "\n".join(e) + "\n")


def core_call_type(side, op):
    if op.result.kind == "handle":
        return "Call<HandleReply>"
    if op.generic:
        return "Call<%s, ErrorReply::generic>" % result_cpp(side, op.result)
    return "Call<%s>" % result_cpp(side, op.result)


def main(argv):
    global LISTED
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        iface = parse(argv[1])
    except ParseError as e:
        print("%s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    if argv[2] == "hash":
        print(content_hash(iface))
    elif argv[2] == "client" and len(argv) == 4:
        gen_client(iface, argv[3])
    elif argv[2] == "core" and len(argv) == 4:
        gen_core(iface, argv[3])
    elif argv[2] == "outputs" and len(argv) == 4 and argv[3] in ("client", "core"):
        LISTED = []
        (gen_client if argv[3] == "client" else gen_core)(iface, "")
        print("\n".join(LISTED))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
