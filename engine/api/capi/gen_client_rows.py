#!/usr/bin/python3
# The client column of capi_rows.tsv: one or more exports, separated by " | ", each
#   NAME(PARAMS) block SIZE            packs one command (the row's, or cmd=NAME)
#   NAME(PARAMS) prop KIND OBJ ID SUB [CODE]   a thin call of a general property entry
#   NAME(PARAMS) const CODE            sends nothing and answers CODE
# PARAMS: "TYPE NAME[@OFFSET][!CODE][?][~]"; TYPE u32 i32 u16 i16 f64 text textN (an N-byte
# field), buf (the caller's text buffer), *TYPE an output. !CODE: NULL answers CODE before
# anything is sent; ~: the output is 0 unless the command answers 0. SIZE: N or len(NAME)+N.
# KIND: get set gets sets setd; OBJ -1 or a parameter; SUB 0, a parameter, or NAME:zx
# (zero-extended); CODE replaces a result of -8.
# In a block export, "buf NAME@AT/CAP" copies the text at AT into the caller's CAP bytes (CAP a
# parameter) through the one copy-out helper; after SIZE (N, len(NAME)+N or CAP+N):
#   on=0,2       the results that copy the outputs (else 0 alone)
#   min=P:V:CODE a parameter P below V answers CODE before anything is sent
#   fix=AT:TYPE:V a constant field
#   NAME(PARAMS) calls TARGET     the export is TARGET called with its arguments unchanged
# Writes client_rows.inc (the definitions), include/vnapi_rows.h (the declarations) and
# tests/client_rows_cases.inc (a case per export for the recording server) and
# fuzz/client_rows_calls.inc (a call of each for the reply fuzz target).
import os
import re

CTYPE = {'u32': 'uint32_t', 'i32': 'int32_t', 'u16': 'uint16_t', 'i16': 'int16_t', 'f64': 'double', 'd64': 'double',
         'text': 'const char*', 'buf': 'char*'}
WIDTH = {'u32': 4, 'i32': 4, 'u16': 2, 'i16': 2, 'f64': 8, 'd64': 8}
PROP = {'get': 'VN_GetProperty', 'set': 'VN_SetProperty', 'gets': 'VN_GetPropertyString',
        'sets': 'VN_SetPropertyString', 'setd': 'VN_SetPropertyDouble'}


class Param:
    def __init__(self, text):
        # "@AT:32": a 16-bit value widened to a 32-bit field with its sign kept.
        self.wide = ':32' in text
        text = text.replace(':32', '')
        m = re.fullmatch(r'(\*?)(\w+) (\w+)(?:@(\d+))?(?:/(\w+))?(?:!(-?\d+))?(\?)?(~)?', text.strip())
        if not m:
            raise ValueError('bad parameter: ' + text)
        self.out = m.group(1) == '*'
        t = m.group(2)
        self.field = None
        if t.startswith('text') and t != 'text':
            self.field, t = int(t[4:]), 'text'
        self.type, self.name = t, m.group(3)
        self.at = int(m.group(4)) if m.group(4) else None
        self.cap = m.group(5)
        self.null = int(m.group(6)) if m.group(6) else None
        self.zero = bool(m.group(8))

    def ctype(self):
        return CTYPE[self.type] + ('*' if self.out else '')


class Export:
    def __init__(self, command, text):
        m = re.fullmatch(r'(VN_\w+)\((.*?)\) (\w+)(.*)', text.strip())
        if not m:
            raise ValueError('bad export: ' + text)
        self.name, self.kind = m.group(1), m.group(3)
        self.params = [Param(p) for p in m.group(2).split(',') if p.strip()]
        rest = m.group(4).split()
        self.command, self.rewrite = command, None
        self.on, self.mins, self.fixed = ['0'], [], []
        if self.kind == 'block':
            self.size = rest[0]
            for r in rest[1:]:
                if r.startswith('cmd='):
                    self.command = r[4:]
                elif r.startswith('on='):
                    self.on = r[3:].split(',')
                elif r.startswith('min='):
                    name, low, code = r[4:].split(':')
                    self.mins.append((name, int(low), int(code)))
                elif r.startswith('fix='):
                    at, t, v = r[4:].split(':')
                    self.fixed.append((int(at), t, v))
        elif self.kind == 'calls':
            self.target = rest[0]
        elif self.kind == 'prop':
            self.how, self.obj, self.id, self.sub = rest[:4]
            self.rewrite = int(rest[4]) if len(rest) > 4 else None
        elif self.kind == 'const':
            self.code = int(rest[0])
        else:
            raise ValueError('bad kind: ' + text)

    def signature(self):
        return 'VN_API int32_t %s(%s)' % (self.name, ', '.join('%s %s' % (p.ctype(), p.name) for p in self.params) or 'void')


def exports(tsv):
    for line in open(tsv, encoding='ascii'):
        if line.startswith('#') or not line.strip():
            continue
        cols = line.rstrip('\n').split('\t')
        if cols[0] == 'client':
            command, spec = None, cols[1]
        elif len(cols) > 7 and cols[7]:
            command, spec = cols[0], cols[7]
        else:
            continue
        for part in spec.split(' | '):
            yield Export(command, part)


def caps(e):
    return {p.cap for p in e.params if p.cap}


def size_expr(e):
    m = re.fullmatch(r'len\((\w+)\)\+(\d+)', e.size)
    if m:
        return 'uint32_t(%s ? strlen(%s) : 0) + %s' % (m.group(1), m.group(1), m.group(2))
    m = re.fullmatch(r'(\w+)\+(\d+)', e.size)
    if m:
        return 'uint32_t(%s > 0 ? %s : 0) + %s' % (m.group(1), m.group(1), m.group(2))
    return e.size


def test_size(e, values):
    m = re.fullmatch(r'len\((\w+)\)\+(\d+)', e.size)
    if m:
        return len(values[m.group(1)]) + int(m.group(2))
    m = re.fullmatch(r'(\w+)\+(\d+)', e.size)
    if m:
        return values[m.group(1)] + int(m.group(2))
    return int(e.size)


def put(p):
    v = p.name
    if p.type == 'text':
        if p.field:
            return 'b.PutTextField(%d, %s, %d);' % (p.at, v, p.field)
        return 'b.PutText(%d, %s);' % (p.at, v)
    if p.type == 'f64':
        return 'b.PutF64(%d, %s);' % (p.at, v)
    if p.wide:
        return 'b.Put32(%d, uint32_t(int32_t(%s)));' % (p.at, v)
    return 'b.Put%d(%d, uint32_t(%s));' % (WIDTH[p.type] * 8, p.at, v)


def get(p):
    if p.type == 'f64':
        return 'b.F64(%d)' % p.at
    if p.type == 'd64':
        return 'b.RawF64(%d)' % p.at
    if p.type in ('i16', 'u16'):
        return '%s(b.U16(%d))' % (CTYPE[p.type], p.at)
    return '%s(b.U32(%d))' % (CTYPE[p.type], p.at)


def definition(e):
    lines = [e.signature() + ' {']
    if e.kind == 'const':
        unused = ', '.join('(void)%s' % p.name for p in e.params)
        lines.append('    %s;' % unused if unused else '')
        lines.append('    return %d;' % e.code)
        return [l for l in lines if l] + ['}']
    if e.kind == 'calls':
        lines.append('    return %s(%s);' % (e.target, ', '.join(p.name for p in e.params)))
        return lines + ['}']
    for p in e.params:
        if p.null is not None:
            lines.append('    if (!%s) return %d;' % (p.name, p.null))
    for name, low, code in e.mins:
        lines.append('    if (%s < %d) return %d;' % (name, low, code))
    if e.kind == 'prop':
        names = {p.name: p for p in e.params}
        obj = 'int32_t(%s)' % e.obj if e.obj in names else e.obj
        sub = e.sub
        if sub.endswith(':zx'):
            sub = 'int32_t(uint16_t(%s))' % sub[:-3]
        elif sub in names:
            sub = 'int32_t(%s)' % sub
        args = [obj, '%sU' % e.id, sub]
        if e.how == 'gets':
            args += ['maxSize', 'pValue']
        elif e.how == 'get':
            args += ['pValue']
        else:
            args += ['value']
        call = '%s(%s)' % (PROP[e.how], ', '.join(args))
        if e.rewrite is not None:
            lines.append('    const int32_t r = %s;' % call)
            lines.append('    return r == -8 ? %d : r;' % e.rewrite)
        else:
            lines.append('    return %s;' % call)
        return lines + ['}']
    for p in e.params:
        if p.out and p.zero:
            lines.append('    if (%s) *%s = 0;' % (p.name, p.name))
    lines.append('    vn::Block b(%s);' % size_expr(e))
    lines.append('    if (!b.p) return vn::kNoMemory;')
    packs = [put(p) for p in e.params if not p.out and p.at is not None and p.type != 'buf']
    for at, t, v in e.fixed:
        packs.append('b.PutF64(%d, %s);' % (at, v) if t == 'f64' else 'b.Put%d(%d, uint32_t(%s));' % (WIDTH[t] * 8, at, v))
    for i in range(0, len(packs), 3):
        lines.append('    ' + ' '.join(packs[i:i + 3]))
    for p in e.params:
        if not p.out and p.at is None:
            lines.append('    (void)%s;' % p.name)
    lines.append('    const int32_t r = vn::CallServer("%s", b);' % e.command)
    outs = [p for p in e.params if p.out or p.type == 'buf']
    if outs:
        lines.append('    if (%s) {' % ' || '.join('r == %s' % r for r in e.on))
        for p in outs:
            if p.type == 'buf':
                lines.append('        b.CopyText(%d, %s, %s);' % (p.at, p.name, p.cap))
            else:
                lines.append('        if (%s) *%s = %s;' % (p.name, p.name, get(p)))
        lines.append('    }')
    lines.append('    return r;')
    return lines + ['}']


# Test values: inputs by position, replies by position; texts "t<k>".
def in_value(p, k, capacities=()):
    if p.name in capacities:
        return 16
    if p.type in ('u32', 'i32'):
        return 0x10203000 + k
    if p.type in ('u16', 'i16'):
        return 16 if p.name == 'maxSize' else -(k + 2)
    if p.type == 'f64':
        return 0.5 + k
    return 't%d' % k


def out_value(p, k):
    if p.type in ('u32', 'i32'):
        return 0x50607000 + k
    if p.type in ('u16', 'i16'):
        return 0x0300 + k
    return 2.5 + k


def le(v, width):
    import struct
    if isinstance(v, float):
        return struct.pack('<d', v).hex()
    return (v & ((1 << (8 * width)) - 1)).to_bytes(width, 'little').hex()


def cliteral(p, v):
    if isinstance(v, str):
        return '"%s"' % v
    if isinstance(v, float):
        return repr(v)
    return '%s(%d)' % (CTYPE[p.type], v) if v < 0 or v > 0x7FFFFFFF else str(v)


def case(e):
    lines = ['{', '    SCOPED_TRACE("%s");' % e.name]
    args, fields, checks, reply, decls = [], [], [], [], []
    if e.kind == 'calls':
        # A twin sends the very block its target sends.
        cargs = []
        for k, p in enumerate(e.params):
            if p.type == 'buf':
                decls.append('char o%d[16] = "unset";' % k)
                cargs.append('o%d' % k)
            elif p.out:
                decls.append('%s o%d = 0;' % (CTYPE[p.type], k))
                cargs.append('&o%d' % k)
            else:
                cargs.append(cliteral(p, in_value(p, k, ('cBufSize', 'maxSize', 'bufferSize'))))
        lines += ['    ' + d for d in decls]
        lines.append('    g_server.Script({"0", "0"});')
        lines.append('    ASSERT_EQ(%s(%s), 0);' % (e.target, ', '.join(cargs)))
        lines.append('    const Call target = LastCall();')
        lines.append('    ASSERT_EQ(%s(%s), 0);' % (e.name, ', '.join(cargs)))
        lines.append('    EXPECT_EQ(LastCall().size, target.size);')
        lines.append('    EXPECT_EQ(LastCall().rest, target.rest);')
        return lines + ['}']
    capacities = caps(e)
    values = {}
    for k, p in enumerate(e.params):
        if p.type == 'buf':
            decls.append('char o%d[16] = "unset";' % k)
            args.append('o%d' % k)
            if e.kind == 'block':
                reply.append('@%d=%s' % (p.at, ('r%d' % k).encode().hex() + '00'))
                checks.append('EXPECT_STREQ(o%d, "r%d");' % (k, k))
            continue
        if p.out:
            v = out_value(p, k)
            decls.append('%s o%d = 0;' % (CTYPE[p.type], k))
            args.append('&o%d' % k)
            if e.kind == 'block':
                reply.append('@%d=%s' % (p.at, le(v, WIDTH[p.type])))
                checks.append('EXPECT_EQ(o%d, %s);' % (k, cliteral(p, v)))
            continue
        v = in_value(p, k, capacities)
        values[p.name] = v
        args.append(cliteral(p, v))
        if e.kind == 'block' and p.at is not None:
            if p.type == 'text':
                fields.append((p.at, v.encode().hex() + '00'))
            else:
                fields.append((p.at, le(v, 4 if p.wide else WIDTH[p.type])))
    call = '%s(%s)' % (e.name, ', '.join(args))
    lines += ['    ' + d for d in decls]
    if e.kind == 'const':
        lines += ['    const size_t before = Calls();', '    EXPECT_EQ(%s, %d);' % (call, e.code),
                  '    EXPECT_EQ(Calls(), before);', '}']
        return lines
    if e.kind == 'prop':
        names = {p.name: (k, p) for k, p in enumerate(e.params)}
        command = {'get': 'GetProperty', 'set': 'SetProperty', 'gets': 'GetPropertyString', 'sets': 'SetPropertyString',
                   'setd': 'SetPropertyDouble'}[e.how]
        obj = -1 if e.obj == '-1' else in_value(names[e.obj][1], names[e.obj][0])
        fields.append((72, le(obj, 4)))
        fields.append((76, le(int(e.id), 4)))
        sub = e.sub.split(':')[0]
        if sub == '0':
            subv = 0
        else:
            subv = in_value(names[sub][1], names[sub][0])
            if e.sub.endswith(':zx'):
                subv &= 0xFFFF
        fields.append((80, le(subv, 4)))
        if 'value' in names:
            k, p = names['value']
            v = in_value(p, k)
            if e.how == 'set':
                fields.append((84, le(v, 4)))
            elif e.how == 'setd':
                fields.append((64, le(v, 8)))
            else:
                fields.append((90, v.encode().hex() + '00'))
        if e.how == 'get':
            k = names['pValue'][0]
            wide = int(e.id) >> 16 == 0x10
            reply.append('@72=%s' % ('44332211' if wide else '2211'))
            checks.append('EXPECT_EQ(o%d, %s);' % (k, '0x11223344' if wide else '0x1122'))
        size = None
    else:
        command = e.command
        size = test_size(e, values)
        for at, t, v in e.fixed:
            fields.append((at, le(float(v) if t == 'f64' else int(v), 8 if t == 'f64' else WIDTH[t])))
    lines.append('    g_server.Script({"%s"});' % ' '.join(['0'] + reply))
    lines.append('    ASSERT_EQ(%s, 0);' % call)
    lines.append('    const Call c = LastCall();')
    lines.append('    EXPECT_EQ(CommandOf(c), "%s");' % command)
    if size is not None:
        lines.append('    EXPECT_EQ(c.size, %du);' % size)
    for at, hexv in fields:
        lines.append('    EXPECT_EQ(Field(c, %d, %d), "%s") << "+%d";' % (at, len(hexv) // 2, hexv, at))
    lines += ['    ' + c for c in checks]
    for k, p in enumerate(e.params):
        if p.out and p.zero:
            lines.append('    g_server.Script({"-3"});')
            lines.append('    o%d = 7;' % k)
            lines.append('    EXPECT_EQ(%s, -3);' % call)
            lines.append('    EXPECT_EQ(o%d, 0);' % k)
    nulls = [(k, p) for k, p in enumerate(e.params) if p.null is not None]
    for k, p in nulls:
        nargs = list(args)
        nargs[k] = 'nullptr'
        lines.append('    {')
        lines.append('        const size_t before = Calls();')
        lines.append('        EXPECT_EQ(%s(%s), %d);' % (e.name, ', '.join(nargs), p.null))
        lines.append('        EXPECT_EQ(Calls(), before);')
        lines.append('    }')
    for name, low, code in e.mins:
        k = [i for i, p in enumerate(e.params) if p.name == name][0]
        nargs = list(args)
        nargs[k] = str(low - 1)
        lines.append('    {')
        lines.append('        const size_t before = Calls();')
        lines.append('        EXPECT_EQ(%s(%s), %d);' % (e.name, ', '.join(nargs), code))
        lines.append('        EXPECT_EQ(Calls(), before);')
        lines.append('    }')
    if '2' in e.on:
        bufs = [k for k, p in enumerate(e.params) if p.type == 'buf']
        if bufs:
            k = bufs[0]
            lines.append('    g_server.Script({"2 @%d=%s"});' % (e.params[k].at, 'cut'.encode().hex() + '00'))
            lines.append('    EXPECT_EQ(%s, 2);' % call)
            lines.append('    EXPECT_STREQ(o%d, "cut");' % k)
    if e.rewrite is not None:
        lines.append('    g_server.Script({"-8"});')
        lines.append('    EXPECT_EQ(%s, %d);' % (call, e.rewrite))
    return lines + ['}']


def fuzz_call(e):
    if e.kind in ('const', 'calls'):
        return []
    decls, args = [], []
    capacities = caps(e)
    for k, p in enumerate(e.params):
        if p.type == 'buf':
            decls.append('char o%d[16];' % k)
            args.append('o%d' % k)
        elif p.out:
            decls.append('%s o%d;' % (CTYPE[p.type], k))
            args.append('&o%d' % k)
        elif p.type == 'text':
            args.append('"t"')
        elif p.name == 'maxSize' or p.name in capacities:
            args.append('16')
        else:
            args.append('1')
    return ['{', *('    ' + d for d in decls), '    %s(%s);' % (e.name, ', '.join(args)), '}']


def write(path, lines):
    text = '\n'.join(lines) + '\n'
    if os.path.exists(path) and open(path, encoding='ascii').read() == text:
        return
    open(path, 'w', encoding='ascii').write(text)


def main(tsv, out):
    all_exports = list(exports(tsv))
    head = '// Generated by engine/api/capi/gen_capi_rows.py from capi_rows.tsv: do not edit.'
    defs = [head]
    for e in all_exports:
        defs += definition(e) + ['']
    write(os.path.join(out, 'client_rows.inc'), defs)
    decl = ['/* Generated by engine/api/capi/gen_capi_rows.py from capi_rows.tsv: do not edit. */',
            '/* The entries that pack one command each, the property entries and the obsolete ones. */',
            '#ifndef VNAPI_ROWS_H', '#define VNAPI_ROWS_H']
    decl += [e.signature() + ';' for e in all_exports]
    decl += ['#endif']
    write(os.path.join(out, 'include', 'vnapi_rows.h'), decl)
    cases = [head]
    for e in all_exports:
        cases += case(e)
    write(os.path.join(out, 'tests', 'client_rows_cases.inc'), cases)
    calls = [head]
    for e in all_exports:
        calls += fuzz_call(e)
    write(os.path.join(out, 'fuzz', 'client_rows_calls.inc'), calls)
