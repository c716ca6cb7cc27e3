#!/usr/bin/python3
"""langforge: language files from their source texts, and the check that every message id
the system names has a text.

A source (engine/lang/*.lang) is UTF-8 text:

    # a comment
    @identifier QLEngUS          the language's description records
    @local English
    @english English (US)
    @charset 0                   Windows character set; picks the code page of the texts
    @help image.hlp
    @number 1033
    197<TAB>Black specks         a message id below 4000, one tab, its text

A text runs to the end of its line; \\n, \\t, \\\\ and \\xHH stand for what C means by them,
so a text may begin or end with blanks (write them as \\x20 where an editor would trim).

    langforge.py build <source.lang> <out.lng>
    langforge.py check <source.lang> <folder>...     every id named in the folders has a text,
                                                     and no text is a placeholder ("Text 12")
    langforge.py ids <folder>...                     the named ids, with where each is named
"""
import collections
import functools
import itertools
import os
import re
import sys
import tempfile

TYPE_HEADER = b"|>$$'Q\x01"   # tagged file of the language type
TEXT_LIMIT = 4000
DESCRIPTION = {"identifier": 0xFFFF, "local": 0xFFFE, "english": 0xFFFD,
               "charset": 0xFFF9, "help": 0xFFF8, "number": 0xFFF6}
# Windows character sets and the code pages their texts are written in.
CODEPAGES = {0: "cp1252", 128: "cp932", 129: "cp949", 134: "gbk", 136: "cp950",
             161: "cp1253", 162: "cp1254", 177: "cp1255", 178: "cp1256", 186: "cp1257",
             204: "cp1251", 222: "cp874", 238: "cp1250"}


class SourceError(Exception):
    pass


def unescape(text, where):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text):
            raise SourceError(f"{where}: a lone backslash ends the text")
        e = text[i + 1]
        if e in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[e])
            i += 2
        elif e == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", text[i + 2:i + 4] or ""):
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
        else:
            raise SourceError(f"{where}: unknown escape \\{e}")
    return "".join(out)


def read_source(path):
    """The description (name -> value) and the texts (id -> text) of a source."""
    description, texts = {}, {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = f"{path}:{n}"
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("@"):
                key, _, value = line[1:].partition(" ")
                if key not in DESCRIPTION:
                    raise SourceError(f"{where}: unknown description @{key}")
                description[key] = value.strip()
                continue
            m = re.fullmatch(r"(\d+)\t(.*)", line)
            if not m:
                raise SourceError(f"{where}: expected an id, a tab and a text")
            mid = int(m.group(1))
            if mid >= TEXT_LIMIT:
                raise SourceError(f"{where}: id {mid} is not below {TEXT_LIMIT}")
            if mid in texts:
                raise SourceError(f"{where}: id {mid} has a text already")
            texts[mid] = unescape(m.group(2), where)
    for key in ("identifier", "english"):
        if key not in description:
            raise SourceError(f"{path}: no @{key}")
    return description, texts


def record(mid, data):
    if len(data) > 0xFFFF:
        raise SourceError(f"text {mid:#x} is longer than a record holds")
    return mid.to_bytes(2, "little") + len(data).to_bytes(2, "little") + data


def build(source, out):
    description, texts = read_source(source)
    charset = int(description.get("charset", "0"))
    codepage = CODEPAGES.get(charset)
    if not codepage:
        raise SourceError(f"{source}: no code page known for character set {charset}")
    body = bytearray(TYPE_HEADER)
    # The description comes first: the language list reads no further than the first text.
    for key, mid in DESCRIPTION.items():
        if key not in description:
            continue
        value = description[key]
        if key == "charset":
            data = bytes([charset])
        elif key == "number":
            data = int(value).to_bytes(2, "little")
        else:
            data = value.encode(codepage)
        body += record(mid, data)
    for mid in sorted(texts):
        try:
            data = texts[mid].encode(codepage)
        except UnicodeEncodeError as e:
            raise SourceError(f"{source}: text {mid} cannot be written in {codepage}: {e}")
        if b"\0" in data:
            raise SourceError(f"{source}: text {mid} holds a NUL")
        body += record(mid, data)
    folder = os.path.dirname(os.path.abspath(out))
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".lang-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(body)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temp, 0o644)
        os.replace(temp, out)
    except BaseException:
        os.unlink(temp)
        raise


# --- Finding the ids the sources name -------------------------------------------------------

# Functions that take a message id, and the argument that carries it.
ID_ARGUMENTS = {
    "MSG_LoadStringEx": [1], "MSG_LoadStringW": [1], "MSG_LoadStringUIEx": [1],
    "MSG_DispInfo": [0], "MSG_DispInfoTitled": [0, 1], "MSG_DispTimedInfo": [0],
    "MSG_DispError_Named": [2], "MSG_DispWarning_Named": [2], "MSG_DispTimedError": [2],
    "MSG_DispTimedWarning": [2], "MSG_LogMsg_Named": [1], "MSG_LogMsgLine": [0],
    "MSG_DispError": [2], "MSG_DispWarning": [2], "MSG_LogMsg": [1],
    "MSG_ReplaceString": [], "EFL_LogError": [0],
    # The status line's: one id, or a list of ids ending in 0.
    "COM_StatusMsg": [0], "COM_StatusMsgCat": [0],
}
SOURCE_SUFFIXES = (".cpp", ".c", ".h", ".inc")
SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "build", ".git"}
INT = r"(?:0[xX][0-9A-Fa-f]+|\d+)[uUlL]*"
CONSTANT = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*(?:MSGID\s*\(\s*)?(" + INT + r")\b(?!\s*[.\w])")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)\s+\(?(" + INT + r")\)?\s*$", re.M)
# A dialog's label table: rows of a control id and the message that labels it, the form the
# dialog libraries start their dialogs from.
LABEL_TABLE = re.compile(r"\b(?:labels|kLabels|k\w*Labels)\s*\[\s*\w*\s*\]\s*\[\s*2\s*\]\s*=\s*\{")


# A function's definition (a constructor's with its initialiser list), and a named lambda.
DEFINITION = re.compile(r"\b([A-Za-z_]\w*)\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?:const\s*)?(?:noexcept\s*)?"
                        r"(:\s*\w+\s*[({][^;{}]*[)}](?:\s*,\s*\w+\s*[({][^;{}]*[)}])*\s*)?\{")
LAMBDA = re.compile(r"\bauto\s+([A-Za-z_]\w*)\s*=\s*\[[^\]]*\]\s*\(([^()]*)\)\s*(?:mutable\s*)?"
                    r"(?:->\s*[\w:<>]+\s*)?\{")
INHERITED = re.compile(r"\bclass\s+([A-Za-z_]\w*)[^{;]*:\s*public\s+([A-Za-z_]\w*)\s*\{[^{}]*?"
                       r"\busing\s+\2\s*::\s*\2\s*;")
MADE = re.compile(r"\b([A-Z]\w*)\s+[A-Za-z_]\w*\s*\(")
# A function taken under another name: const auto set = SetMessageText;
ALIAS = re.compile(r"\bauto\s*[&*]?\s*([A-Za-z_]\w*)\s*=\s*&?\s*([A-Za-z_][\w:]*)\s*;")
# A table: a named array (of one level or more) with a brace initialiser, and the element type
# before its name.
ARRAY = re.compile(r"\b([A-Za-z_]\w*)\s*((?:\[[^\]]*\]\s*)+)=\s*\{")
STRUCT = re.compile(r"\bstruct\s+([A-Za-z_]\w*)\s*\{([^{}]*)\}")
ANON_STRUCT = re.compile(r"\bstruct\s*\{([^{}]*)\}\s*([A-Za-z_]\w*)\s*\[")
RANGE_FOR = re.compile(r"\bfor\s*\(\s*(?:const\s+)?([\w:<>]+)\s*(?:const\s*)?[&*]*\s*(\[[^\]]*\]|[A-Za-z_]\w*)\s*:\s*"
                       r"([A-Za-z_][\w.]*)\s*\)")


def field_names(body):
    """The data members of a struct body, in order."""
    names = []
    for decl in body.split(";"):
        decl = re.sub(r"\[[^\]]*\]", "", decl.strip())
        if not decl or "(" in decl or decl.startswith(("using", "static", "enum", "typedef")):
            continue
        parts = [p.strip() for p in decl.split(",")]
        first = re.findall(r"([A-Za-z_]\w*)\s*(?:=[^,]*)?$", parts[0])
        if not first:
            continue
        names.append(first[0])
        for part in parts[1:]:
            n = re.match(r"[*&\s]*([A-Za-z_]\w*)", part)
            if n:
                names.append(n.group(1))
    return names


def top_level_split(text, seps):
    """Text split at the separators that stand outside brackets."""
    out, depth, begin = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c in seps:
            out.append(text[begin:i])
            begin = i + 1
    out.append(text[begin:])
    return [t.strip() for t in out]


def rows_of(code, start):
    """The rows of the brace list whose '{' is at start: each row's items, a scalar row as one."""
    items, _ = split_arguments(code, start)
    rows = []
    for item in items:
        if item.startswith("{") and item.endswith("}"):
            rows.append(top_level_split(item[1:-1], ","))
        elif item:
            rows.append([item])
    return rows


def to_int(text):
    text = text.rstrip("uUlL")
    return int(text, 16) if text.lower().startswith("0x") else int(text)


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(code):
    """The code with comments and the insides of strings blanked, lines kept."""
    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            return t[0] + re.sub(r"[^\n]", " ", t[1:-1]) + t[-1]
        return re.sub(r"[^\n]", " ", t)
    return TOKENS.sub(blank, code)


ANY_CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
PUNCTUATION = re.compile(r"[()\[\]{},]")


def split_arguments(code, start):
    """The arguments of the call whose '(' is at start, and where the call ends."""
    depth, args, begin = 0, [], start + 1
    for m in PUNCTUATION.finditer(code, start):
        c = m.group(0)
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(code[begin:m.start()].strip())
                return args, m.start()
        elif depth == 1:
            args.append(code[begin:m.start()].strip())
            begin = m.start() + 1
    return args, len(code)


def resolve(arg, constants):
    arg = re.sub(r"^(?:\(\s*MSGID\s*\)|MSGID\s*\(|static_cast<\s*MSGID\s*>\s*\(|uint16_t\s*\()\s*", "", arg)
    arg = arg.rstrip(") ").strip()
    if re.fullmatch(INT, arg):
        return to_int(arg)
    name = arg.split("::")[-1]
    return constants.get(name)


class Scan:
    def __init__(self):
        self.refs = {}    # id -> first place it is named
        self.names = {}   # id -> the words that name it there

    def add(self, mid, where, name=""):
        if mid is not None and 0 < mid < TEXT_LIMIT:
            self.refs.setdefault(mid, where)
            if not re.fullmatch(r"[\d\s()A-Z_]*(?:MSGID)?[\d\s()]*", name):
                self.names.setdefault(mid, name)


def source_files(folders):
    for folder in folders:
        if os.path.isfile(folder):
            yield folder
            continue
        for root, dirs, files in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, name)


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def wrappers_of(files):
    """Functions that pass one of their parameters on as a message id, found to a fixed point."""
    functions = dict(ID_ARGUMENTS)
    wrapper_files = {}
    bodies = []
    for path, code in files:
        for m in itertools.chain(DEFINITION.finditer(code), LAMBDA.finditer(code)):
            name = m.group(1)
            if name in ("if", "for", "while", "switch", "catch", "return"):
                continue
            params = [p.strip() for p in m.group(2).split(",")] if m.group(2).strip() else []
            names = [re.findall(r"(\w+)\s*(?:=[^,]*)?$", p) for p in params]
            names = [n[0] if n else "" for n in names]
            _, end = split_arguments(code, m.end() - 1)
            # A constructor's initialiser list passes its parameters on like its body.
            init = m.group(3) if m.re is DEFINITION and m.group(3) else ""
            bodies.append((name, names, init + ";" + code[m.end():end], path))
    # Each body's calls are found once; the rounds only look them up.
    # A name defined in several files is a wrapper only where it is defined as one.
    homes = collections.defaultdict(set)
    for name, _, _, path in bodies:
        homes[name].add(path)
    local = {name for name, paths in homes.items() if len(paths) > 1}

    @functools.lru_cache(maxsize=None)
    def shared(h, path):
        # Asked some 200,000 times over a few thousand pairs of files.
        return len(os.path.commonpath([os.path.dirname(h), os.path.dirname(path)]) or "")

    def own_other(name, path):
        """Whether the nearest definitions of the name (the file's own, else those sharing the
        longest folder path with it) are none of them the wrapper: a page's own Text(control)."""
        if name not in local or name in ID_ARGUMENTS:
            return False
        wrappers = wrapper_files.get(name, set())
        if path in homes[name]:
            return path not in wrappers
        best = max(shared(h, path) for h in homes[name])
        return best > 0 and not any(h in wrappers for h in homes[name] if shared(h, path) == best)
    by_home = collections.defaultdict(lambda: collections.defaultdict(list))

    def positions_at(name, path):
        """Where a call in the file passes the id: as the nearest definition of the name does
        (the file's own, then one beside it), else as any does."""
        if name in local and name not in ID_ARGUMENTS and name in by_home:
            homes_of = by_home[name]
            if path in homes_of:
                return homes_of[path]
            # Nearest: the definitions sharing the longest folder path with the caller.
            best = max(shared(h, path) for h in homes_of)
            near = [k for h, ks in homes_of.items() if shared(h, path) == best for k in ks]
            if best and near:
                return sorted(set(near))
        return functions.get(name)
    calls = []
    for name, params, body, path in bodies:
        if params:
            found = [(c.group(1), c.end() - 1) for c in ANY_CALL.finditer(body)]
            calls.append((name, params, body, found, path))
    changed = True
    while changed:
        changed = False
        for name, params, body, found, path in calls:
            for callee, at in found:
                positions = positions_at(callee, path)
                if not positions or callee == name:
                    continue
                if own_other(callee, path):
                    continue
                args, _ = split_arguments(body, at)
                for p in list(positions):
                    if p >= len(args):
                        continue
                    arg = re.sub(r"^(?:MSGID|int32_t|uint16_t|int)\s*\(\s*|\)$", "", args[p]).strip()
                    arg = re.sub(r"^\(\s*(?:MSGID|int32_t|uint16_t|int)\s*\)\s*", "", arg)
                    if arg in params:
                        k = params.index(arg)
                        have = functions.setdefault(name, [])
                        wrapper_files.setdefault(name, set()).add(path)
                        if k not in by_home[name][path]:
                            by_home[name][path].append(k)
                        if k not in have:
                            have.append(k)
                            changed = True
    return functions, wrapper_files, own_other, positions_at


CAST = re.compile(r"^(?:\(\s*(?:MSGID|int32_t|uint32_t|uint16_t|int)\s*\)|(?:MSGID|int32_t|uint32_t|uint16_t|int)\s*\(|"
                  r"static_cast<\s*\w+\s*>\s*\()\s*")
INDEXES = re.compile(r"\[([^\]]*)\]")
QUALIFIERS = {"static", "const", "constexpr", "inline", "volatile", "unsigned", "signed", "std"}


class Tables:
    """The tables of one file (and the struct types of all), to follow an id read out of one."""

    def __init__(self, path, code, constants, structs, everywhere, other=None):
        self.path, self.code, self.constants = path, code, constants
        self.structs, self.everywhere, self.other = structs, everywhere, other
        self.arrays = collections.defaultdict(list)   # name -> [(element type, '{' offset, levels)]
        for m in ARRAY.finditer(code):
            self.arrays[m.group(1)].append((self.type_before(m.start()), m.end() - 1, m.group(2).count("[")))

    def type_before(self, at):
        """The element type written before a table's name: back to the statement's start."""
        head = self.code[max(0, at - 400):at]
        anon = re.search(r"struct\s*\{[^{}]*\}\s*$", head)
        if anon:
            return anon.group(0)
        return re.split(r"[;{}()]", head)[-1].strip()

    def element_fields(self, type_text):
        """The member names of a table's element type: a struct's, a pair's, or None."""
        anon = re.match(r"struct\s*\{([^{}]*)\}", type_text)
        if anon:
            return field_names(anon.group(1))
        if re.search(r"\bpair\s*<", type_text):
            return ["first", "second"]
        words = [w for w in re.findall(r"[A-Za-z_]\w*", re.sub(r"<.*>", "", type_text)) if w not in QUALIFIERS]
        return self.structs.get(words[-1]) if words else None

    def array(self, name, at):
        defs = self.arrays.get(name)
        if not defs:
            return None
        before = [d for d in defs if d[1] < at]
        return (before or defs)[-1]

    @staticmethod
    def inner(items):
        """The items of each braced item: a table of tables one level down."""
        return [i for item in items if item.startswith("{") and item.endswith("}") for i in top_level_split(item[1:-1], ",")]

    def range_items(self, name, at):
        """What a range-for over `name` yields at `at`: (the table's element type, each element's
        initialiser); a name a loop binds to a row of a table of tables yields that row's items."""
        found = self.array(name, at)
        if found:
            return found[0], split_arguments(self.code, found[1])[0]
        outer = self.loop_items(name, at)
        return (outer[0], self.inner(outer[1])) if outer else None

    def loop_items(self, name, at):
        """The initialisers a name bound alone by a range-for can hold."""
        loop = self.loop_over(name, at)
        if not loop or len(loop[1]) != 1:
            return None
        return self.range_items(loop[2], at)

    def elements(self, name, indexes, at):
        """The initialisers `name[i][j]...` can be: a literal index takes that column of each
        row, any other index every item of the level."""
        if self.array(name, at):
            found = self.range_items(name, at)
            indexes = indexes[1:]
        else:
            found = self.loop_items(name, at)
        if not found:
            return None
        type_text, items = found
        for index in indexes:
            if re.fullmatch(INT, index.strip()):
                k = to_int(index.strip())
                items = [row[k] for row in self.rows(items) if k < len(row)]
            else:
                items = self.inner(items)
        return type_text, items

    @staticmethod
    def rows(items):
        return [top_level_split(i[1:-1], ",") if i.startswith("{") and i.endswith("}") else [i] for i in items if i]

    def column(self, rows, k, depth):
        out = []
        for row in rows:
            if k < len(row):
                out += self.values(row[k], 0, depth + 1)
        return out

    def of_type(self, type_name, field, depth):
        """A field of every brace initialiser of a struct type."""
        fields = self.structs.get(type_name)
        if not fields or field not in fields:
            return []
        k = fields.index(field)
        out = []
        for path, code, start, many in self.everywhere(type_name, self.path):
            rows = rows_of(code, start) if many else [top_level_split(code[start + 1:split_arguments(code, start)[1]], ",")]
            # Each initialiser's names are those of its own file.
            out += (self if path == self.path else self.other(path)).column(rows, k, depth)
        return out

    def values(self, arg, at, depth=0):
        """The ids an argument (written at offset `at` of the file) can carry."""
        if depth > 4:
            return []
        arg = arg.strip()
        while True:
            stripped = CAST.sub("", arg)
            if stripped == arg:
                break
            arg = stripped.strip()
            if arg.endswith(")") and arg.count("(") < arg.count(")"):
                arg = arg[:-1].strip()
        while arg.startswith("(") and arg.endswith(")") and split_arguments(arg, 0)[1] == len(arg) - 1:
            arg = arg[1:-1].strip()
        pieces = top_level_split(arg, "?")
        if len(pieces) > 1:
            branches = [top_level_split(p, ":")[0] for p in pieces[1:]] + [top_level_split(pieces[-1], ":")[-1]]
            return [v for b in branches for v in self.values(b, at, depth + 1)]
        if re.fullmatch(INT, arg):
            return [to_int(arg)]
        if re.fullmatch(r"[A-Za-z_][\w:]*", arg):
            name = arg.split("::")[-1]
            # The file's own names first, then what a loop or a local binds, then headers'.
            if name in self.constants.maps[0]:
                return [self.constants[name]]
            # A list of ids handed over whole: every id of its initialiser.
            found = self.array(name, at)
            if found and found[1] < at and not self.loop_over(name, at):
                return self.column(self.rows(split_arguments(self.code, found[1])[0]), 0, depth)
            return self.bound(name, at, depth) or ([self.constants[name]] if name in self.constants else [])
        indexed = re.fullmatch(r"([A-Za-z_]\w*)\s*((?:\[[^\]]*\]\s*)+)", arg)
        if indexed:
            found = self.elements(indexed.group(1), INDEXES.findall(indexed.group(2)), at)
            return self.column(self.rows(found[1]), 0, depth) if found else []
        member = re.fullmatch(r"([A-Za-z_]\w*)\s*((?:\[[^\]]*\]\s*)*)(?:\.|->)\s*([A-Za-z_]\w*)", arg)
        if member:
            return self.member(member.group(1), INDEXES.findall(member.group(2)), member.group(3), at, depth)
        return []

    def loop_over(self, name, at):
        """The range-for before `at` that binds `name`: (element type, bound names, range)."""
        last = None
        for m in RANGE_FOR.finditer(self.code, max(0, at - 3000), at):
            bound = m.group(2)
            names = top_level_split(bound[1:-1], ",") if bound.startswith("[") else [bound]
            if name not in names:
                continue
            # Only a loop whose body holds the place binds the name there.
            body = re.compile(r"\s*").match(self.code, m.end()).end()
            if self.code.startswith("{", body):
                end = split_arguments(self.code, body)[1]
            else:
                end = self.code.find(";", body)
            if end >= at:
                last = (m.group(1), names, m.group(3))
        return last

    def member(self, obj, indexed, field, at, depth):
        if indexed:
            found = self.elements(obj, indexed, at)
            fields = found and self.element_fields(found[0])
            if fields and field in fields:
                return self.column(self.rows(found[1]), fields.index(field), depth)
            return []
        loop = self.loop_over(obj, at)
        if loop:
            type_name, _, range_name = loop
            if type_name != "auto":
                return self.of_type(type_name, field, depth)
            found = self.range_items(range_name, at)
            fields = found and self.element_fields(found[0])
            if fields and field in fields:
                return self.column(self.rows(found[1]), fields.index(field), depth)
            return []
        # A parameter or a local of a struct type.
        decl = None
        for m in re.finditer(r"\b([A-Za-z_]\w*)\s*(?:const\s*)?[&*]*\s*\b" + re.escape(obj) + r"\s*[,)=;{]",
                             self.code[max(0, at - 3000):at]):
            decl = m.group(1)
        return self.of_type(decl, field, depth) if decl else []

    def bound(self, name, at, depth):
        """A plain name: a structured binding of a table's rows, or a local given a value."""
        loop = self.loop_over(name, at)
        if loop and len(loop[1]) > 1:
            found = self.range_items(loop[2], at)
            return self.column(self.rows(found[1]), loop[1].index(name), depth) if found else []
        if loop:
            found = self.range_items(loop[2], at)
            if found:
                return self.column(self.rows(found[1]), 0, depth)
        window = self.code[max(0, at - 1500):at]
        assigned = None
        for m in re.finditer(r"\b(?:const\s+)?(?:MSGID|int32_t|uint32_t|int|auto)\s+" + re.escape(name) + r"\s*=\s*([^;]+);",
                             window):
            assigned = m.group(1)
        return self.values(assigned, at, depth + 1) if assigned else []


def scan(folders):
    code_files = []
    for path in source_files(folders):
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        code_files.append((path, strip_comments(raw)))
    functions, wrapper_files, own_other, positions_at = wrappers_of(code_files)
    # Names of message ids are looked up in the file itself, then in its folder's headers,
    # then in any header that alone gives the name a value.
    per_file, per_folder = {}, collections.defaultdict(dict)
    headers = collections.defaultdict(set)
    for path, code in code_files:
        # A loop's counter (for (int id = 1055; ...)) names no constant.
        consts = {m.group(1): to_int(m.group(2)) for m in CONSTANT.finditer(code)
                  if not re.search(r"\bfor\s*\(\s*[\w:]*\s*$", code[max(0, m.start() - 40):m.start()])}
        consts.update({m.group(1): to_int(m.group(2)) for m in DEFINE.finditer(code)})
        per_file[path] = consts
        if path.endswith(".h"):
            for k, v in consts.items():
                per_folder[os.path.dirname(path)].setdefault(k, v)
                headers[k].add(v)
    shared = {k: next(iter(v)) for k, v in headers.items() if len(v) == 1}
    # Struct types: a file's own first, then any other's.
    structs_everywhere, structs_of = {}, {}
    for path, code in code_files:
        own = {m.group(1): field_names(m.group(2)) for m in STRUCT.finditer(code)}
        structs_of[path] = own
        for k, v in own.items():
            structs_everywhere.setdefault(k, v)
    initialisers = {}

    def everywhere(type_name, path):
        """The brace initialisers of a type: in its own file when a source file defines it."""
        if type_name not in initialisers:
            pattern = re.compile(r"(?<!struct )(?<!struct)\b" + re.escape(type_name) +
                                 r"\b(?:\s*[&*]?\s*[A-Za-z_]\w*)?\s*(\[[^\]]*\]\s*)?(?:=\s*)?\{")
            found = []
            for p, code in code_files:
                if type_name not in code:
                    continue
                for m in pattern.finditer(code):
                    found.append((p, code, m.end() - 1, bool(m.group(1))))
            initialisers[type_name] = found
        if type_name in structs_of[path] and not path.endswith(".h"):
            return [f for f in initialisers[type_name] if f[0] == path]
        homes = {p for p, own in structs_of.items() if type_name in own and not p.endswith(".h")}
        return [f for f in initialisers[type_name] if f[0] not in homes]

    sources = dict(code_files)
    made = {}

    def tables_of(path):
        if path not in made:
            constants = collections.ChainMap(per_file[path], per_folder[os.path.dirname(path)], shared)
            made[path] = Tables(path, sources[path], constants,
                                collections.ChainMap(structs_of[path], structs_everywhere), everywhere, tables_of)
        return made[path]

    result = Scan()
    for path, code in code_files:
        tables = tables_of(path)
        constants = tables.constants
        calls, aliases = dict(functions), {}
        for m in ALIAS.finditer(code):
            if m.group(2).split("::")[-1] in functions:
                aliases[m.group(1)] = calls[m.group(1)] = functions[m.group(2).split("::")[-1]]
        # A class that takes its base's constructors is that constructor too.
        for m in INHERITED.finditer(code):
            if m.group(2) in functions:
                aliases[m.group(1)] = calls[m.group(1)] = functions[m.group(2)]
        # Calls, and objects made by a constructor that passes an id: PrintSheet sheet(1590, ...).
        found = sorted(itertools.chain(((m.start(), m.group(1), m.end() - 1) for m in ANY_CALL.finditer(code)),
                                       ((m.start(), m.group(1), m.end() - 1) for m in MADE.finditer(code)
                                        if m.group(1) in calls)))
        for start, name, paren in found:
            if not calls.get(name):
                continue
            if name not in aliases and own_other(name, path):
                continue
            # A member of some object (b.Text(62)) is not the function of that name, unless
            # the name is defined once, as a wrapper.
            if re.search(r"(?:\.|->)\s*$", code[max(0, start - 3):start]) and (
                    name in ID_ARGUMENTS or name not in wrapper_files or len(wrapper_files[name]) > 1):
                continue
            # The standard library's functions (std::log) are not ours of the same name.
            if re.search(r"\bstd\s*::\s*$", code[max(0, start - 6):start]):
                continue
            args, _ = split_arguments(code, paren)
            # A declaration names types, not ids.
            if any(re.match(r"(?:const\s+)?(?:MSGID|int32_t|uint32_t|uint16_t|int|VXLPARAM)\s+\w", a) for a in args):
                continue
            for p in (calls[name] if name in aliases else positions_at(name, path)) or []:
                if p < len(args):
                    where = f"{path}:{line_of(code, start)}"
                    for mid in tables.values(args[p], start):
                        result.add(mid, where, args[p])
        for m in LABEL_TABLE.finditer(code):
            args, _ = split_arguments(code, m.end() - 1)
            for row in args:
                pair = re.fullmatch(r"\{\s*(\w+)\s*,\s*(\w+)\s*\}", row)
                if pair:
                    result.add(resolve(pair.group(2), constants), f"{path}:{line_of(code, m.start())}", pair.group(2))
    return result


# Texts that stand in for a wording nobody wrote: the number again, or the services' own
# answer for a text that is missing.
PLACEHOLDER = re.compile(r"(?:Text|Message|String)\s+\d+|\[string not available\]|TODO\b.*|", re.I)


def check(source, folders):
    _, texts = read_source(source)
    refs = scan(folders).refs
    missing = sorted(mid for mid in refs if mid not in texts)
    for mid in missing:
        print(f"{refs[mid]}: message {mid} has no text in {source}")
    standing_in = sorted(mid for mid, text in texts.items() if PLACEHOLDER.fullmatch(text.strip()))
    for mid in standing_in:
        print(f"{source}: message {mid} reads a placeholder, not a text: {texts[mid]!r}")
    print(f"{len(refs)} message ids named, {len(missing)} without a text, {len(standing_in)} placeholders")
    return 1 if missing or standing_in else 0


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "build":
            build(argv[2], argv[3])
            return 0
        if len(argv) >= 4 and argv[1] == "check":
            return check(argv[2], argv[3:])
        if len(argv) >= 3 and argv[1] == "ids":
            found = scan(argv[2:])
            for mid, where in sorted(found.refs.items()):
                print(f"{mid}\t{where}\t{found.names.get(mid, '')}")
            return 0
    except SourceError as e:
        print(f"langforge: {e}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
