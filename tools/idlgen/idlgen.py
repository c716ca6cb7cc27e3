#!/usr/bin/python3
"""Writes a type library's C++ interfaces, constants, member tables and forwarders from its
table (<lib>.idl.tsv). Usage: idlgen.py TABLE OUTDIR -> OUTDIR/<lib>.h and OUTDIR/<lib>.cpp
(named after the table).

Rows are tab-separated; '#' starts a comment line.
  library    NAME  {LIBID}  MAJOR.MINOR  LCID  NAMESPACE
  interface  NAME  {IID}    dual|dispinterface
  coclass    NAME  {CLSID}  PROGID  DEFAULT-INTERFACE  [EVENT-INTERFACE]
  enum       NAME  VALUE-NAME  VALUE
  member     INTERFACE  SLOT  DISPID  NAME  method|get|put  PARAMS  HIDDEN  [SERVES]
  namespace  NAME       (a table of shared enumerations and maps only, without a library)
  uses       TABLE  ENUM...   (the named enumerations of another table, path relative to this one)
  map        NAME  FIRST  SECOND   (a row of a pair table NAME, ended by a pair of zeros)
  help       ENUM  TEXT   (the enumeration's help string)
PARAMS: comma-separated name:VT:dir (dir in, out, inout, retval), or '-' for none; VT one of
I2 I4 R4 R8 BSTR DISPATCH BOOL VARIANT UNKNOWN UI1 or ARRAY(VT). SLOT is '-' in a
dispinterface; DISPID '-' marks a slot beyond the type library (reached only through the table). SERVES names the member a default-interface member forwards to
(INTERFACE.MEMBER) or the command whose availability it reports (cmd:ID)."""
import os
import re
import sys

STAMP = "idlgen 1"

VT = {"I2": ("VT_I2", "int16_t", "iVal"), "I4": ("VT_I4", "int32_t", "lVal"), "R4": ("VT_R4", "float", "fltVal"),
      "R8": ("VT_R8", "double", "dblVal"), "BSTR": ("VT_BSTR", "::os::com::BSTR", "bstrVal"),
      "DISPATCH": ("VT_DISPATCH", "::os::com::IDispatch*", "pdispVal"),
      "BOOL": ("VT_BOOL", "::os::com::VARIANT_BOOL", "boolVal"), "VARIANT": ("VT_VARIANT", "::os::com::Variant", None),
      "UNKNOWN": ("VT_UNKNOWN", "::os::com::IUnknown*", "punkVal"), "UI1": ("VT_UI1", "uint8_t", "bVal")}
DIRS = {"in": "PARAMFLAG_FIN", "out": "PARAMFLAG_FOUT", "inout": "PARAMFLAG_FIN | ::os::com::PARAMFLAG_FOUT",
        "retval": "PARAMFLAG_FOUT | ::os::com::PARAMFLAG_FRETVAL"}
KINDS = {"method": "Method", "get": "PropGet", "put": "PropPut"}


class Fail(Exception):
    pass


def guid(text, where):
    m = re.fullmatch(r"\{([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})\}", text)
    if not m:
        raise Fail(f"{where}: bad GUID {text!r}")
    d4 = m.group(4) + m.group(5)
    bytes_ = ", ".join("0x" + d4[i:i + 2] for i in range(0, 16, 2))
    return f"{{0x{m.group(1)}, 0x{m.group(2)}, 0x{m.group(3)}, {{{bytes_}}}}}"


def vt_of(text, where):
    m = re.fullmatch(r"ARRAY\((\w+)\)", text)
    if m:
        if m.group(1) not in VT:
            raise Fail(f"{where}: bad array element type {text!r}")
        return ("::os::com::VT_ARRAY | ::os::com::" + VT[m.group(1)][0], "::os::com::SafeArray*", "parray")
    if text not in VT:
        raise Fail(f"{where}: bad VT {text!r}")
    c, t, u = VT[text]
    return ("::os::com::" + c, t, u)


def parse(path, nested=False):
    lib, interfaces, coclasses, enums, members = None, {}, [], {}, []
    maps, ns, helps = {}, None, {}
    order = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            c = line.split("\t")
            where = f"{path}:{n}"
            if c[0] == "library" and len(c) >= 6:
                major, minor = c[3].split(".")
                lib = dict(name=c[1], guid=guid(c[2], where), major=int(major), minor=int(minor), lcid=int(c[4]), ns=c[5])
            elif c[0] == "interface" and len(c) >= 4:
                if c[3] not in ("dual", "dispinterface"):
                    raise Fail(f"{where}: interface kind {c[3]!r}")
                interfaces[c[1]] = dict(name=c[1], guid=guid(c[2], where), dual=c[3] == "dual", members=[])
                order.append(c[1])
            elif c[0] == "coclass" and len(c) >= 6:
                coclasses.append(dict(name=c[1], guid=guid(c[2], where), progid=c[3], default=c[4],
                                      events=c[5] if len(c) > 5 and c[5] else None))
            elif c[0] == "enum" and len(c) >= 4:
                enums.setdefault(c[1], []).append((c[2], int(c[3], 0)))
            elif c[0] == "help" and len(c) >= 3:
                helps[c[1]] = c[2]
            elif c[0] == "namespace" and len(c) >= 2:
                ns = c[1]
            elif c[0] == "map" and len(c) >= 4:
                maps.setdefault(c[1], []).append((int(c[2], 0), int(c[3], 0)))
            elif c[0] == "uses" and len(c) >= 3:
                if nested:
                    raise Fail(f"{where}: a used table uses no other")
                other, other_helps = parse(os.path.join(os.path.dirname(path), c[1]), nested=True)[3:5]
                for e in c[2:]:
                    if e not in other:
                        raise Fail(f"{where}: {c[1]} has no enumeration {e!r}")
                    if e in enums:
                        raise Fail(f"{where}: enumeration {e!r} twice")
                    enums[e] = list(other[e])
                    if e in other_helps:
                        helps[e] = other_helps[e]
            elif c[0] == "member" and len(c) >= 8:
                if c[1] not in interfaces:
                    raise Fail(f"{where}: member of unknown interface {c[1]!r}")
                if c[5] not in KINDS:
                    raise Fail(f"{where}: member kind {c[5]!r}")
                params = []
                if c[6] != "-":
                    for p in c[6].split(","):
                        parts = p.split(":")
                        if len(parts) != 3 or parts[2] not in DIRS:
                            raise Fail(f"{where}: bad parameter {p!r}")
                        params.append(dict(name=parts[0], vt=vt_of(parts[1], where), dir=parts[2]))
                if sum(p["dir"] == "retval" for p in params) > 1 or any(
                        p["dir"] == "retval" for p in params[:-1]):
                    raise Fail(f"{where}: a return value is the last parameter")
                m = dict(iface=c[1], slot=None if c[2] == "-" else int(c[2]),
                         dispid=None if c[3] == "-" else int(c[3], 0), name=c[4],
                         kind=c[5], params=params, hidden=c[7] == "1", serves=c[8] if len(c) > 8 and c[8] else None,
                         where=where)
                interfaces[c[1]]["members"].append(m)
            else:
                raise Fail(f"{where}: unreadable row")
    if nested:
        return None, [], [], enums, helps
    for e in helps:
        if e not in enums:
            raise Fail(f"{path}: help for unknown enumeration {e!r}")
    if not lib and not ns:
        raise Fail(f"{path}: no library row")
    if not lib and (interfaces or coclasses):
        raise Fail(f"{path}: interfaces need a library row")
    for name, rows in maps.items():
        for k in (0, 1):
            column = [r[k] for r in rows]
            if 0 in column or len(set(column)) != len(column):
                raise Fail(f"{path}: map {name}: a zero or a value twice in column {k + 1}")
    if not lib:
        lib = dict(name=None, ns=ns)
    lib["maps"] = maps
    lib["helps"] = helps
    for i in interfaces.values():
        if i["dual"]:
            i["members"].sort(key=lambda m: m["slot"])
            for k, m in enumerate(i["members"]):
                if m["slot"] != 7 + k:
                    raise Fail(f"{m['where']}: slot {m['slot']} where {7 + k} was expected")
        for m in i["members"]:
            if m["dispid"] is None and not i["dual"]:
                raise Fail(f"{m['where']}: an event has a DISPID")
    return lib, [interfaces[n] for n in order], coclasses, enums


def cxx_name(m):
    return {"get": "get_", "put": "put_"}.get(m["kind"], "") + m["name"]


def cxx_params(m):
    out = []
    for p in m["params"]:
        _, t, _ = p["vt"]
        if p["dir"] == "in":
            out.append(("const ::os::com::Variant&" if t == "::os::com::Variant" else t) + " " + p["name"])
        else:
            out.append(t + "* " + p["name"])
    return ", ".join(out)


def event_handlers(i):
    """Typed handlers of an event interface and the binder that registers them on a sink
    whose On(dispid, handler) takes the arguments in declared order (os::activex::EventSink).
    An argument that does not convert to its parameter's type drops the event."""
    o = [f"// Handlers of {i['name']}'s events.", f"struct {i['name']}_Handlers {{"]
    sigs = []
    for m in i["members"]:
        types = []
        for p in m["params"]:
            _, t, u = p["vt"]
            if p["dir"] != "in" or u is None:
                types.append("::os::com::Variant&")
            else:
                types.append(t)
        sigs.append(types)
        o.append(f"    std::function<void({', '.join(types)})> {m['name']};")
    o.append("};")
    o.append("template <class Sink>")
    o.append(f"void {i['name']}_Bind([[maybe_unused]] Sink& sink, [[maybe_unused]] const {i['name']}_Handlers& h) {{")
    for m, types in zip(i["members"], sigs):
        n = len(m["params"])
        o.append(f"    if (h.{m['name']})")
        o.append(f"        sink.On({m['dispid']}, [f = h.{m['name']}](std::vector<::os::com::Variant>& a) {{")
        o.append(f"            if (a.size() != {n}) return;")
        call = []
        for k, p in enumerate(m["params"]):
            vt, t, u = p["vt"]
            if types[k] == "::os::com::Variant&":
                call.append(f"a[{k}]")
                continue
            o.append(f"            ::os::com::Variant v{k};")
            o.append(f"            if (::os::com::FAILED(::os::com::VariantChangeType(&v{k}, &a[{k}], 0, {vt}))) return;")
            call.append(f"v{k}.{u}")
        o.append(f"            f({', '.join(call)});")
        o.append("        });")
    o.append("}")
    return o


def write_header(lib, interfaces, coclasses, enums, src):
    ns = lib["ns"]
    o = [f"// Generated by {STAMP} from {src}: do not edit.", "#pragma once", "", "#include <cstdint>",
         "#include <functional>", "#include <vector>", "",
         '#include "os/com.h"', "", f"namespace {ns} {{", ""]
    if lib["name"] is not None:
        o.append(f"inline constexpr ::os::com::Guid LIBID_{lib['name']}{lib['guid']};")
    for i in interfaces:
        o.append(f"inline constexpr ::os::com::IID IID_{i['name']}{i['guid']};")
    for c in coclasses:
        o.append(f"inline constexpr ::os::com::CLSID CLSID_{c['name']}{c['guid']};")
    o.append("")
    for name, values in enums.items():
        if name in lib["helps"]:
            text = lib["helps"][name].replace("\\", "\\\\").replace('"', '\\"')
            o.append(f'inline constexpr const char* {name}_Help = "{text}";')
        o.append(f"enum {name} : int32_t {{")
        for v, n in values:
            o.append(f"    {v} = {n},")
        o.append("};")
    for name, rows in lib["maps"].items():
        o.append(f"// {len(rows)} pairs and the pair of zeros that ends them.")
        o.append(f"inline constexpr int32_t {name}[][2] = {{")
        for a, b in rows + [(0, 0)]:
            o.append(f"    {{{a}, {b}}},")
        o.append("};")
    if lib["name"] is None:
        o.append(f"}} // namespace {ns}")
        return "\n".join(o) + "\n"
    o.append(f"const ::os::com::TypeLibDesc& {lib['name']}_Library();")
    o.append("")
    for i in interfaces:
        if i["dual"]:
            o.append(f"struct {i['name']};")
    o.append("")
    later = []
    for i in interfaces:
        o.append(f"// DISPIDs of {i['name']}.")
        o.append(f"struct {i['name']}_Id {{")
        seen = set()
        for m in i["members"]:
            if m["dispid"] is not None and m["name"] not in seen:
                seen.add(m["name"])
                o.append(f"    static constexpr ::os::com::DISPID {m['name']} = {m['dispid']};")
        o.append("};")
        if not i["dual"]:
            o.extend(event_handlers(i))
            continue
        o.append(f"struct {i['name']} : ::os::com::IDispatch {{")
        o.append(f"    static constexpr const ::os::com::IID& kIid = IID_{i['name']};")
        o.append(f"    static const ::os::com::TypeLibDesc& Library() {{ return {lib['name']}_Library(); }}")
        for m in i["members"]:
            note = f"slot {m['slot']}, " + (f"DISPID {m['dispid']}" if m["dispid"] is not None else
                                            "beyond the type library") + (", hidden" if m["hidden"] else "")
            o.append(f"    virtual ::os::com::HRESULT {cxx_name(m)}({cxx_params(m)}) = 0; // {note}")
        o.append("")
        o.append("protected:")
        o.append(f"    ~{i['name']}() = default;")
        o.append("};")
        o.append("")
        fwd = [m for m in i["members"] if m["serves"]]
        if fwd:
            o, body_of = later, o
            targets = sorted({m["serves"].split(".")[0] for m in fwd if not m["serves"].startswith("cmd:")})
            o.append(f"// The members of {i['name']} that other interfaces serve, forwarded.")
            o.append("template <class Base>")
            o.append(f"class {i['name']}_Forwarders : public Base {{")
            o.append("protected:")
            for t in targets:
                o.append(f"    virtual {t}* Serving_{t}() = 0;")
            if any(m["serves"].startswith("cmd:") for m in fwd):
                o.append("    virtual ::os::com::HRESULT CommandAvailability(int32_t command, int32_t* out) = 0;")
            o.append("")
            o.append("public:")
            for m in fwd:
                args = ", ".join(p["name"] for p in m["params"])
                if m["serves"].startswith("cmd:"):
                    if len(m["params"]) != 1 or m["params"][0]["vt"][1] != "int32_t" or m["params"][0]["dir"] != "retval":
                        raise Fail(f"{m['where']}: an availability member has one I4 return value")
                    body = f"return CommandAvailability({int(m['serves'][4:], 0)}, {args});"
                else:
                    t, member = m["serves"].split(".")
                    # A property is served by the same kind of member of the other interface.
                    prefix = {"get": "get_", "put": "put_"}.get(m["kind"], "")
                    if member.startswith(prefix):
                        prefix = ""  # the table named the accessor itself
                    body = f"return Serving_{t}()->{prefix}{member}({args});"
                o.append(f"    ::os::com::HRESULT {cxx_name(m)}({cxx_params(m)}) override {{ {body} }}")
            o.append("};")
            o.append("")
            o = body_of
    o.extend(later)
    o.append(f"}} // namespace {ns}")
    return "\n".join(o) + "\n"


def write_source(lib, interfaces, coclasses, src, header):
    if lib["name"] is None:
        return f"// Generated by {STAMP} from {src}: do not edit.\n#include \"{header}\"\n"
    # Slots beyond the type library are reached only through the table: no DISPID, no row.
    interfaces = [dict(i, members=[m for m in i["members"] if m["dispid"] is not None]) for i in interfaces]
    ns = lib["ns"]
    o = [f"// Generated by {STAMP} from {src}: do not edit.", f'#include "{header}"', "", f"namespace {ns} {{",
         "namespace {", "", "using namespace ::os::com;", ""]
    for i in interfaces:
        for k, m in enumerate(i["members"]):
            tag = f"{i['name']}_{k}"
            if m["params"]:
                rows = ", ".join(f'{{"{p["name"]}", {p["vt"][0]}, ::os::com::{DIRS[p["dir"]]}}}' for p in m["params"])
                o.append(f"const ParamDesc kParams_{tag}[] = {{{rows}}};")
            if i["dual"]:
                args = []
                for n, p in enumerate(m["params"]):
                    _, t, u = p["vt"]
                    if p["dir"] == "in":
                        args.append(f"f.args[{n}]" if u is None else f"f.args[{n}].{u}")
                    else:
                        args.append(f"static_cast<{t}*>(f.args[{n}].byref)")
                o.append(f"HRESULT Invoke_{tag}(void* o, CallFrame& f) {{")
                o.append(f"    {'(void)f; ' if not args else ''}return static_cast<{i['name']}*>(o)->{cxx_name(m)}({', '.join(args)});")
                o.append("}")
        rows = []
        for k, m in enumerate(i["members"]):
            tag = f"{i['name']}_{k}"
            rows.append(f'    {{"{m["name"]}", {m["dispid"]}, MemberKind::{KINDS[m["kind"]]}, {m["slot"] or 0}, '
                        f'{"true" if m["hidden"] else "false"}, {len(m["params"])}, '
                        f'{("kParams_" + tag) if m["params"] else "nullptr"}, '
                        f'{("Invoke_" + tag) if i["dual"] else "nullptr"}}},')
        if rows:
            o.append(f"const MemberDesc kMembers_{i['name']}[] = {{")
            o.extend(rows)
            o.append("};")
        members = f"kMembers_{i['name']}" if rows else "nullptr"
        o.append(f'const InterfaceDesc kInterface_{i["name"]}{{"{i["name"]}", IID_{i["name"]}, '
                 f'{"true" if i["dual"] else "false"}, {len(i["members"])}, {members}}};')
        o.append("")
    o.append("const InterfaceDesc* const kInterfaces[] = {" + ", ".join(f"&kInterface_{i['name']}" for i in interfaces) + "};")
    if coclasses:
        o.append("const CoclassDesc kCoclasses[] = {")
        for c in coclasses:
            ev = f"&IID_{c['events']}" if c["events"] else "nullptr"
            o.append(f'    {{"{c["name"]}", CLSID_{c["name"]}, "{c["progid"]}", &IID_{c["default"]}, {ev}}},')
        o.append("};")
    o.append("")
    o.append("} // namespace")
    o.append("")
    o.append(f"const ::os::com::TypeLibDesc& {lib['name']}_Library() {{")
    o.append(f'    static const ::os::com::TypeLibDesc lib{{"{lib["name"]}", LIBID_{lib["name"]}, {lib["major"]}, '
             f'{lib["minor"]}, {lib["lcid"]}, {len(interfaces)}, kInterfaces, {len(coclasses)}, '
             f'{"kCoclasses" if coclasses else "nullptr"}}};')
    o.append("    return lib;")
    o.append("}")
    o.append("")
    o.append(f"}} // namespace {ns}")
    return "\n".join(o) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        lib, interfaces, coclasses, enums = parse(table)
    except (Fail, ValueError) as e:
        print(f"idlgen: {e}", file=sys.stderr)
        return 1
    src = os.path.basename(table)
    os.makedirs(outdir, exist_ok=True)
    base = src[:-len(".idl.tsv")] if src.endswith(".idl.tsv") else os.path.splitext(src)[0]
    header = base + ".h"
    try:
        write_if_changed(os.path.join(outdir, header), write_header(lib, interfaces, coclasses, enums, src))
        write_if_changed(os.path.join(outdir, base + ".cpp"), write_source(lib, interfaces, coclasses, src, header))
    except Fail as e:
        print(f"idlgen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
