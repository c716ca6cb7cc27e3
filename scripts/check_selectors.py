#!/usr/bin/python3
"""Checks that property and view selectors go by their names.

Outside the tests, the selector of ISL_GetProperty and ISL_SetProperty (the second argument),
of ISL_GetViewProperty and ISL_SetViewProperty (the third) and of DOC_Get and DOC_Set (the
second) is never an integer literal: the ids are named in vx/doc.h (DOC_PROP_*, DOC_VIEW_*,
DOC_GET_*, DOC_SET_*) and vx/isl.h (ISL_PROP_*, ISL_WINPROP_*).

Usage: check_selectors.py [--fix] [ROOT]  (ROOT defaults to this script's checkout)
Exits 0 when that holds, 1 with one line per bare selector otherwise. --fix writes the name in
place of each number that has exactly one (an engine-wide name when the object is NULL) and
lists only the ones left.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vx_tree import is_source, is_test, tree_files  # noqa: E402

# The call, the selector's argument index, the families of names for it in order of preference.
CALLS = {
    "ISL_GetProperty": (1, ["DOC_PROP_", "ISL_WINPROP_", "ISL_PROP_"]),
    "ISL_SetProperty": (1, ["DOC_PROP_", "ISL_WINPROP_", "ISL_PROP_"]),
    "ISL_GetViewProperty": (2, ["DOC_VIEW_"]),
    "ISL_SetViewProperty": (2, ["DOC_VIEW_"]),
    "DOC_Get": (1, ["DOC_GET_"]),
    "DOC_Set": (1, ["DOC_SET_"]),
}
HEADERS = ["engine/include/vx/doc.h", "engine/include/vx/isl.h"]
CALL = re.compile(r"\b(" + "|".join(CALLS) + r")\s*\(")
LITERAL = re.compile(r"[-+]?\s*(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*")
NULL_OBJECT = {"nullptr", "NULL", "0"}


def blank_comments_and_strings(text):
    """The text with comments and the insides of literals blanked, offsets kept."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i += 1  # the quotes stay
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            if out[k] != "\n":
                out[k] = " "
        i = j + 1 if j < n and text[j:j + 1] in "\"'" else j
    return "".join(out)


def arguments(text, start):
    """(begin, end) of each top-level argument of the call whose '(' is just before start."""
    spans, depth, begin, i = [], 0, start, start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                spans.append((begin, i))
                return spans
            depth -= 1
        elif c == "," and depth == 0:
            spans.append((begin, i))
            begin = i + 1
        i += 1
    return spans


def names(root):
    """Family prefix -> {number: name}, from the enumerations of the headers."""
    found = {}
    entry = re.compile(r"^\s*([A-Z][A-Z0-9_]*)\s*=\s*(0[xX][0-9a-fA-F]+|-?[0-9]+)\s*,", re.M)
    for header in HEADERS:
        try:
            with open(os.path.join(root, header), encoding="utf-8") as f:
                text = f.read()
        except OSError:
            continue
        for name, value in entry.findall(text):
            for family in {p for _, families in CALLS.values() for p in families}:
                if name.startswith(family):
                    found.setdefault(family, {}).setdefault(int(value, 0), name)
    return found


def bare_selectors(text):
    """(call, literal's begin, end, number, object argument) of each bare selector."""
    clean = blank_comments_and_strings(text)
    for m in CALL.finditer(clean):
        index, _ = CALLS[m.group(1)]
        # A declaration or definition is no call.
        before = clean[:m.start()].rstrip()
        if re.search(r"\b(VXLPARAM|VXSTATUS|int32_t|VX_EXPORT|define)\s*$", before):
            continue
        spans = arguments(clean, m.end())
        if len(spans) <= index:
            continue
        b, e = spans[index]
        arg = clean[b:e].strip()
        literal = re.fullmatch(r"\(?\s*(" + LITERAL.pattern + r")\s*\)?", arg)
        if not literal:
            continue
        lb = b + clean[b:e].index(literal.group(1))
        le = lb + len(literal.group(1))
        number = int(re.sub(r"[uUlL\s]", "", literal.group(1)), 0)
        obj = clean[spans[0][0]:spans[0][1]].strip() if spans else ""
        yield m.group(1), lb, le, number, obj


def name_for(call, number, obj, table):
    families = CALLS[call][1]
    if call.startswith("ISL_") and "ISL_PROP_" in families and obj in NULL_OBJECT:
        families = ["ISL_PROP_"]
    for family in families:
        name = table.get(family, {}).get(number)
        if name:
            return name
    return None


def main():
    args = sys.argv[1:]
    fix = "--fix" in args
    args = [a for a in args if a != "--fix"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    table = names(root)
    faults = []
    for f in sorted(tree_files(root)):
        if not is_source(f) or is_test(f):
            continue
        path = os.path.join(root, f)
        try:
            with open(path, encoding="utf-8", errors="surrogateescape") as src:
                text = src.read()
        except OSError:
            continue
        edits = []
        for call, b, e, number, obj in bare_selectors(text):
            name = name_for(call, number, obj, table) if fix else None
            if name:
                edits.append((b, e, name))
            else:
                line = text.count("\n", 0, b) + 1
                faults.append(f"{f}:{line}: {call} with the bare selector {text[b:e].strip()}")
        if edits:
            for b, e, name in sorted(edits, reverse=True):
                text = text[:b] + name + text[e:]
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as out:
                out.write(text)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
