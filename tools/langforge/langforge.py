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
    langforge.py check <source.lang> <folder>...     every id named in the folders has a text
    langforge.py ids <folder>...                     the named ids, with where each is named
"""
import collections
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
    "MSG_ReplaceString": [],
}
SOURCE_SUFFIXES = (".cpp", ".c", ".h", ".inc")
SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "build", ".git"}
INT = r"(?:0[xX][0-9A-Fa-f]+|\d+)[uUlL]*"
CONSTANT = re.compile(r"\b([A-Za-z_]\w*)\s*=\s*(?:MSGID\s*\(\s*)?(" + INT + r")\b(?!\s*[.\w])")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)\s+\(?(" + INT + r")\)?\s*$", re.M)
# A dialog's label table: rows of a control id and the message that labels it, the form the
# dialog libraries start their dialogs from.
LABEL_TABLE = re.compile(r"\b(?:labels|kLabels|k\w*Labels)\s*\[\s*\w*\s*\]\s*\[\s*2\s*\]\s*=\s*\{")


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
    definition = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?\{")
    bodies = []
    for path, code in files:
        for m in definition.finditer(code):
            name = m.group(1)
            if name in ("if", "for", "while", "switch", "catch", "return"):
                continue
            params = [p.strip() for p in m.group(2).split(",")] if m.group(2).strip() else []
            names = [re.findall(r"(\w+)\s*(?:=[^,]*)?$", p) for p in params]
            names = [n[0] if n else "" for n in names]
            _, end = split_arguments(code, m.end() - 1)
            bodies.append((name, names, code[m.end():end], path))
    # Each body's calls are found once; the rounds only look them up.
    # A name defined in several files is a wrapper only where it is defined as one.
    homes = collections.defaultdict(set)
    for name, _, _, path in bodies:
        homes[name].add(path)
    local = {name for name, paths in homes.items() if len(paths) > 1}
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
                positions = functions.get(callee)
                if not positions or callee == name:
                    continue
                if callee in local and path not in wrapper_files.get(callee, ()):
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
                        if k not in have:
                            have.append(k)
                            changed = True
    return functions, wrapper_files, local


def scan(folders):
    code_files = []
    for path in source_files(folders):
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        code_files.append((path, strip_comments(raw)))
    functions, wrapper_files, local = wrappers_of(code_files)
    # Names of message ids are looked up in the file itself, then in its folder's headers.
    per_file, per_folder = {}, collections.defaultdict(dict)
    for path, code in code_files:
        local = {m.group(1): to_int(m.group(2)) for m in CONSTANT.finditer(code)}
        local.update({m.group(1): to_int(m.group(2)) for m in DEFINE.finditer(code)})
        per_file[path] = local
        if path.endswith(".h"):
            for k, v in local.items():
                per_folder[os.path.dirname(path)].setdefault(k, v)
    result = Scan()
    for path, code in code_files:
        constants = collections.ChainMap(per_file[path], per_folder[os.path.dirname(path)])
        for m in ANY_CALL.finditer(code):
            if not functions.get(m.group(1)):
                continue
            if m.group(1) in local and path not in wrapper_files.get(m.group(1), ()):
                continue
            # A member of some object (b.Text(62)) is not the function of that name.
            if re.search(r"(?:\.|->)\s*$", code[max(0, m.start() - 3):m.start()]):
                continue
            args, _ = split_arguments(code, m.end() - 1)
            # A declaration names types, not ids.
            if any(re.match(r"(?:const\s+)?(?:MSGID|int32_t|uint16_t|int|VXLPARAM)\s+\w", a) for a in args):
                continue
            for p in functions[m.group(1)]:
                if p < len(args):
                    result.add(resolve(args[p], constants), f"{path}:{line_of(code, m.start())}", args[p])
        for m in LABEL_TABLE.finditer(code):
            args, _ = split_arguments(code, m.end() - 1)
            for row in args:
                pair = re.fullmatch(r"\{\s*(\w+)\s*,\s*(\w+)\s*\}", row)
                if pair:
                    result.add(resolve(pair.group(2), constants), f"{path}:{line_of(code, m.start())}", pair.group(2))
    return result


def check(source, folders):
    _, texts = read_source(source)
    refs = scan(folders).refs
    missing = sorted(mid for mid in refs if mid not in texts)
    for mid in missing:
        print(f"{refs[mid]}: message {mid} has no text in {source}")
    print(f"{len(refs)} message ids named, {len(missing)} without a text")
    return 1 if missing else 0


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
