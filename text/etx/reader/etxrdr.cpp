// The group reader, the skipped destination and the routing of control words.
#include "etxrdr.h"
#include "etxodate.h"
#include "etxrdest.h"
#include "etxrdpic.h"
#include "etxrdshp.h"
#include "etxrddo.h"
#include "etxopict.h"
#include "etxodoc.h"
#include "etxofont.h"
#include "etxofrm.h"
#include "etxoinfo.h"
#include "etxopgh.h"
#include "etxorow.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxostyl.h"
#include "etxotab.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "vx/rmm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace etx {

namespace {

// Turns the token stream into document objects: group frames collect text and append runs,
// paragraphs, cells, rows, sections and special characters to a container, and control words
// become property values in the reader state. Text waits in the frame's buffer until a token, a
// font change or the run limit flushes it, so objects keep the order of the input. Destinations
// push a frame of their own, and the routine below returns until that frame is popped. Paragraph
// ends are also tied to positioned frames through state slots 34 and 35, which hold the pending
// description and the last paragraph handled.
constexpr int32_t kBufferStart = 500;
// Text runs carry 16-bit lengths: longer pending text becomes several runs.
constexpr int32_t kRunLimit = 32000;

// The name must be in the control-word table, because the lookup's result is used at once.
int32_t Tok(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->tokenId; }
int32_t Prop(const char* name) {
    return rtfparse_TokenLookupInfoByName(name, int32_t(std::strlen(name)))->propertyId;
}

// The ids are looked up once by name. The members that start with p are property ids and the
// others token ids; special and pattern are indexed by token id, so an id must be below
// ETX_TOKEN_COUNT before it is used with them.
struct Words {
    int32_t cell, column, listtext, pntext, page, par, pict, row, sect, shp, shpgrp, shppict, tab, do_;
    int32_t pard, plain, sectd, trowd, quoreltabd, s, cs, ds, nosupersub, colsr, colw, quorelcolsrf, quorelcolwf;
    int32_t brdrw, brdrcf, brsp, brdrs, brdrth, brdrsh, brdrdb, brdrtriple;
    int32_t sbk[5], sbkpage;
    int32_t pIntbl, pDeleted, pCols, pColno, pSetStyles, pStyle, pCharStyle, pSectStyle, pSub, pSuper, pOwner,
        pBreak, pAsciiDecode;
    bool special[ETX_TOKEN_COUNT];
    bool pattern[ETX_TOKEN_COUNT];
};

struct PictureWordIds {
    int32_t object, quorelpictsize;
};
const PictureWordIds& PictureWords() {
    static const PictureWordIds w{Tok("object"), Tok("quorelpictsize")};
    return w;
}

// Asked at every word: the first call builds the table, the rest only look at its guard.
[[gnu::always_inline]] inline const Words& W() {
    static const Words w = [] {
        Words x{};
        x.cell = Tok("cell");
        x.column = Tok("column");
        x.listtext = Tok("listtext");
        x.pntext = Tok("pntext");
        x.page = Tok("page");
        x.par = Tok("par");
        x.pict = Tok("pict");
        x.row = Tok("row");
        x.sect = Tok("sect");
        x.shp = Tok("shp");
        x.shpgrp = Tok("shpgrp");
        x.shppict = Tok("shppict");
        x.do_ = Tok("do");
        x.tab = Tok("tab");
        x.pard = Tok("pard");
        x.plain = Tok("plain");
        x.sectd = Tok("sectd");
        x.trowd = Tok("trowd");
        x.quoreltabd = Tok("quoreltabd");
        x.s = Tok("s");
        x.cs = Tok("cs");
        x.ds = Tok("ds");
        x.nosupersub = Tok("nosupersub");
        x.colsr = Tok("colsr");
        x.colw = Tok("colw");
        x.quorelcolsrf = Tok("quorelcolsrf");
        x.quorelcolwf = Tok("quorelcolwf");
        x.brdrw = Tok("brdrw");
        x.brdrcf = Tok("brdrcf");
        x.brsp = Tok("brsp");
        x.brdrs = Tok("brdrs");
        x.brdrth = Tok("brdrth");
        x.brdrsh = Tok("brdrsh");
        x.brdrdb = Tok("brdrdb");
        x.brdrtriple = Tok("brdrtriple");
        const char* sbk[5] = {"sbkcol", "sbkeven", "sbknone", "sbkodd", "sbkpage"};
        for (int i = 0; i < 5; ++i) x.sbk[i] = Tok(sbk[i]);
        // This kind also serves as the default break when a section names none.
        x.sbkpage = x.sbk[4];
        x.pIntbl = Prop("intbl");
        x.pDeleted = Prop("deleted");
        x.pCols = Prop("cols");
        x.pColno = Prop("colno");
        x.pSetStyles = Prop("quorelsetstyles");
        x.pStyle = 659;
        x.pCharStyle = 179;
        x.pSectStyle = 577;
        x.pSub = 660;
        x.pSuper = 662;
        x.pOwner = 41;
        x.pBreak = 576;
        x.pAsciiDecode = Prop("asciidecode");
        for (const char* n : {"bullet", "chpgn", "emdash", "endash", "emspace", "enspace", "ldblquote", "rdblquote",
                              "lquote", "rquote", "line", "zwj", "zwnj"})
            x.special[Tok(n)] = true;
        for (int32_t id : {805, 806, 807, 808, 813}) x.special[id] = true;
        for (const char* n : {"brdrdash", "brdrdashd", "brdrdashdd", "brdrdashdotstr", "brdrdashsm", "brdrdot",
                              "brdremboss", "brdrengrave", "brdrhair", "brdroutset", "brdrthtnlg", "brdrthtnmg",
                              "brdrthtnsg", "brdrtnthlg", "brdrtnthmg", "brdrtnthsg", "brdrtnthtnlg", "brdrtnthtnmg",
                              "brdrtnthtnsg", "brdrwavy", "brdrwavydb"})
            x.pattern[Tok(n)] = true;
        return x;
    }();
    return w;
}

// A value of 0 is a set value; only kPropUnset means that no word gave the property.
bool IsSet(uint16_t v) { return v != kPropUnset; }

// The source is not released here: the frame only borrows it. The pointers are cleared so that
// nothing can use them after the release.
void FreeGroup(EtxReaderFrame* f) {
    EtxGroupFrame* g = GroupFrameOf(f);
    etxobj_Release(g->container);
    etxobj_Release(g->section);
    etxobj_Release(g->font);
    RMM_Free(g->text);
    g->container = g->section = g->font = nullptr;
    g->text = nullptr;
}

// Pending text of the frame, flushed into a run.
int32_t Flush(EtxGroupFrame* g, EtxReaderState* st, int32_t nextToken, bool* flushed) {
    // With nothing pending, *flushed keeps the caller's value, so a true answer means that text
    // really stood before the current token.
    if (g->length == 0) return 0;
    EtxObject* run = nullptr;
    if (g->wide & 1) {
        // A run's 8-bit form is in one code page: text whose letters need several becomes a run
        // for each.
        const auto* units = reinterpret_cast<const uint16_t*>(g->text);
        int32_t count = g->length / 2;
        // Each turn cuts off the leading units that one code page can hold, and the rest becomes
        // the last run after the loop. Of 10 units with a lead of 4, the loop makes a run of 4 and
        // the call below it one of 6, if those 6 need no further cut.
        for (int32_t lead; (lead = EtxTextRunWideLead(units, count, g->font)) < count; units += lead, count -= lead) {
            EtxObject* piece = EtxTextRunCreateWide(units, lead, g->font);
            if (!piece) break;
            EtxAppendObject(g, piece, st, 0);
        }
        run = EtxTextRunCreateWide(units, count, g->font);
    } else
        run = EtxTextRunCreate(g->text, g->length, g->font, (g->flags & 2) ? 1 : 0);
    // The text is given up before the result is checked, so a run that could not be made is not
    // tried again at the next token.
    g->length = 0;
    if (flushed) *flushed = true;
    // The list mark ends with the first 8-bit run, except before \tab: the tab that follows a list
    // number must still find it, to be marked as part of the list text. After 16-bit text the mark
    // stays.
    if (!(g->wide & 1) && (g->flags & 2) && nextToken != W().tab) g->flags &= ~2u;
    if (!run) {
        // Deleted text that is not shown, and 16-bit text without the complex-script
        // module, make no run and are no failure.
        const EtxCharFormat* f = etxofont_Format(g->font);
        if (f && (f->styleFlags & (1u << 5)) && f->tracked && !f->tracked[0]) return 0;
        if ((g->wide & 1) && !etxofont_UniscribeEnabled()) return 0;
        return -2;
    }
    EtxAppendObject(g, run, st, 0);
    return 0;
}

int32_t AddPiece(EtxGroupFrame* g, EtxReaderState* st, EtxObject* font, const char* bytes, int32_t n, bool wide) {
    // The buffer holds text of one font and one width. The flush must come before g->font changes
    // below, because the pending run is made with the old font.
    if (g->length > 0 && (g->font != font || bool(g->wide & 1) != wide)) {
        if (Flush(g, st, -1, nullptr) != 0) return -2;
    }
    // The -1 stands for no particular next token, so these flushes never keep the list mark for a
    // tab.
    if (g->length > 0 && g->length + n > kRunLimit && Flush(g, st, -1, nullptr) != 0) return -2;
    if (g->length + n > g->capacity) {
        // Growing by the larger of n and 500 is enough, since the length never passes the
        // capacity: with 480 of 500 bytes used, 30 more give a capacity of 1000.
        const int32_t grown = g->capacity + (n > kBufferStart ? n : kBufferStart);
        void* p = RMM_ReAllocName(g->text, size_t(grown), 1, "etxrdr.c", __LINE__);
        if (!p) return -2;
        g->text = static_cast<char*>(p);
        g->capacity = grown;
    }
    std::memcpy(g->text + g->length, bytes, size_t(n));
    g->length += n;
    g->wide = wide ? 1 : 0;
    if (g->font != font) {
        // The frame holds its own reference to the font, because the state's slot may change
        // before the text is flushed.
        etxobj_Release(g->font);
        g->font = etxobj_Clone(font);
    }
    return g->length >= kRunLimit ? Flush(g, st, -1, nullptr) : 0;
}

int32_t AddText(EtxGroupFrame* g, EtxReaderState* st, const void* bytes, int32_t length, bool wide) {
    if (length <= 0 || !bytes) return 0;
    EtxObject* font = EtxGetSlot(st, 6);
    // Without a font the text is dropped. The callers stop only on -2, so this is no failure for
    // them.
    if (!font) return -1;
    // A long text token becomes runs of the limit: run lengths are 16-bit.
    const char* p = static_cast<const char*>(bytes);
    // The length counts 16-bit units for wide text, and doubling it in 64 bits cannot overflow. A
    // total of 70000 bytes goes out as pieces of 32000, 32000 and 6000.
    int64_t left = wide ? int64_t(length) * 2 : length;
    while (left > 0) {
        int32_t n = left > kRunLimit ? kRunLimit : int32_t(left);
        if (wide) n &= ~1;
        if (AddPiece(g, st, font, p, n, wide) != 0) return -2;
        p += n;
        left -= n;
    }
    return 0;
}

// A positioned frame is open and must be closed here.
bool FrameToClose(EtxReaderState* st) {
    // Slot 35 holds the last paragraph handled, and its caller word names the frame it lies in. A
    // description waiting in slot 34 means that the frame may still go on, so it is not closed
    // yet.
    EtxObject* previous = st->top->slots[35];
    return previous && EtxParaGetCallerWord(previous) != 0 && !st->top->slots[34];
}

int32_t AddLinkedParagraph(EtxGroupFrame* g, EtxReaderState* st, bool force) {
    int32_t failed = 0;
    EtxObject* p = EtxParaCreate(st, &failed, 0);
    // A NULL paragraph with failed set means that none is to be made here, and reading goes on;
    // only NULL with failed clear is an error.
    if (!p) return failed ? 0 : -2;
    // The append takes over the caller's reference and may release the object, so a second one is
    // needed to use the paragraph afterwards.
    EtxObject* keep = etxobj_Clone(p);
    const int32_t dropped = EtxAppendObject(g, p, st, force ? 1 : 0);
    // The link comes after the append because it looks up which text the paragraph lies in, and
    // that needs the paragraph in its tree.
    if (dropped == 0) EtxLinkParagraphFrame(keep, nullptr, st);
    etxobj_Release(keep);
    return 0;
}

void ConsiderPause(EtxReaderFrame** stack, EtxGroupFrame* g, EtxReaderState* st, const EtxToken** tp, int32_t* np,
                   bool section, int32_t* answer) {
    EtxSource* src = g->source;
    *answer = 0;
    // Only the source's own frame records the source; a nested group reaches it through the
    // bottom frame.
    EtxSource* s = src;
    if (!s) {
        EtxReaderFrame* f = *stack;
        while (f && f->below) f = f->below;
        if (f && f->type == kFrameGroup) s = GroupFrameOf(f)->source;
    }
    if (!s || !EtxDelayAllowed(s)) return;
    // A section end pauses only when the column count is set and below 2. A paragraph end also
    // accepts an unset count.
    const uint16_t cols = EtxGetProperty(st, W().pCols);
    const bool oneColumn = IsSet(cols) && int16_t(cols) < 2;
    if (section) {
        if (!oneColumn) return;
        if (!src) {
            // A counter of -1 means that counting has not begun. A nested group can start it but
            // cannot pause, because only the source's own frame goes past this point.
            if (s->counted == -1) {
                s->counted = 0;
                s->appendCount = int16_t(*np - 1);
            }
            return;
        }
    } else {
        if (IsSet(cols) && int16_t(cols) >= 2) return;
        if (s->counted == -1) {
            s->counted = 0;
            s->appendCount = int16_t(*np - 1);
            return;
        }
        if (!src) return;
        // The tokens used from the present batch are the difference of two remainders: with 900
        // left when counting began and 300 left now, 600 are added to the counter. A paragraph end
        // pauses only once kPauseTokens is reached; a section end does not wait for it.
        const int32_t read = s->counted + (int32_t(s->appendCount) - (*np - 1));
        if (read < kPauseTokens) return;
        if (EtxGetProperty(st, W().pDeleted) == 1) return;
    }
    // The ending token is consumed with the pause.
    const EtxToken* next = *tp + 1;
    const int32_t left = *np - 1;
    // Both objects are made before either is appended, so a failure leaves the container as it was
    // and reading simply goes on without a pause.
    EtxObject* delay = EtxDelayCreate(s, next, left);
    if (!delay) return;
    EtxObject* doc = EtxDocumentObjectForSource(s, 1);
    if (!doc) {
        etxobj_Release(delay);
        return;
    }
    EtxAppendObject(g, delay, st, 1);
    EtxAppendObject(g, doc, st, 1);
    *tp = next;
    *np = left;
    *answer = 1;
}

int32_t HandlePar(EtxReaderFrame** stack, EtxGroupFrame* g, EtxReaderState* st, bool flushed, bool mayPause,
                  const EtxToken** tp, int32_t* np, int32_t* answer) {
    *answer = 0;
    // The paragraph end also ends the list text, whether or not a tab came after it.
    g->flags &= ~2u;
    int32_t failed = 0;
    EtxObject* p = EtxParaCreate(st, &failed, 0);
    if (!p) {
        if (failed) return 0;
        // If text was flushed just before this token, a missing paragraph is not taken as a
        // failure.
        if (!flushed) return -2;
        // A list text with its tab and no paragraph to carry them goes.
        EtxObject* last = etxobj_LastChild(g->container);
        // The prev of a first child can be the container itself, which is no sibling and must not
        // be removed.
        if (last && last->kind == kTab && last->prev && last->prev != g->container) {
            TextRun* r = TextRunOf(last->prev);
            if (r && (r->Flags() & 64)) {
                etxobj_Remove(last->prev);
                etxobj_Remove(last);
            }
        }
        return 0;
    }
    // The creation may give a text run in place of a paragraph; it is appended but never linked to
    // a frame.
    if (p->kind == kTextRun) {
        EtxAppendObject(g, p, st, 0);
    } else {
        const bool hidden = (etxobj_Flags(p) & 2) != 0;
        EtxObject* keep = etxobj_Clone(p);
        if (hidden) {
            // A hidden paragraph is kept when hidden text is shown or when it is needed to close
            // an open positioned frame. It is linked only if the append kept it.
            const bool force = st->showHiddenText || FrameToClose(st);
            if (EtxAppendObject(g, p, st, force ? 1 : 0) == 0) EtxLinkParagraphFrame(keep, nullptr, st);
        } else {
            EtxAppendObject(g, p, st, 0);
            // Inside a field the paragraph is appended but leaves the frame chain alone.
            if (!EtxInField(st)) EtxLinkParagraphFrame(keep, nullptr, st);
        }
        etxobj_Release(keep);
    }
    if (mayPause) ConsiderPause(stack, g, st, tp, np, false, answer);
    return 0;
}

int32_t HandleSect(EtxReaderFrame** stack, EtxGroupFrame* g, EtxReaderState* st, const EtxToken** tp, int32_t* np,
                   int32_t* answer) {
    *answer = 0;
    g->flags &= ~2u;
    // An open positioned frame needs a paragraph after it to end it, so one is forced in before
    // the section end.
    if (FrameToClose(st) && AddLinkedParagraph(g, st, true) != 0) return -2;
    // The break of the section before must not carry over; the new one is set from the look ahead
    // below.
    EtxSetProperty(st, W().pBreak, kPropUnset);
    EtxObject* section = EtxSectionCreate(st);
    if (!section) return -2;
    // The words after \sect are not yet in the state, so the break is read from the tokens ahead.
    // This has to come before g->section is replaced, as the previous section supplies the break
    // when the words name none. With no token left in the batch the section keeps the break it was
    // created with.
    if (*np > 1) EtxSectionSetBreak(section, uint16_t(EtxScanBreakKind(*tp + 1, *np - 1, g->section)));
    etxobj_Release(g->section);
    g->section = etxobj_Clone(section);
    EtxObject* keep = etxobj_Clone(section);
    EtxAppendObject(g, section, st, 1);
    EtxLinkParagraphFrame(keep, nullptr, st);
    etxobj_Release(keep);
    ConsiderPause(stack, g, st, tp, np, true, answer);
    return 0;
}

int32_t HandlePage(EtxGroupFrame* g, EtxReaderState* st, const EtxToken* t) {
    // Inside a table the page break has no effect.
    if (EtxGetProperty(st, W().pIntbl) == 1) return 0;
    bool added = false;
    if (FrameToClose(st)) {
        if (AddLinkedParagraph(g, st, true) != 0) return -2;
        added = true;
    } else {
        EtxObject* last = etxobj_LastChild(g->container);
        // A page break must follow a finished paragraph, cell or row. After anything else, a
        // paragraph without borders is put in first, and the break's flag records that it was
        // added.
        if (!last || (last->kind != kParagraph && last->kind != kTableCell && last->kind != kTableRow)) {
            int32_t failed = 0;
            EtxObject* p = EtxParaCreate(st, &failed, 0);
            if (p) {
                if (p->kind == kParagraph) EtxParaClearBorders(p);
                EtxAppendObject(g, p, st, 1);
                added = true;
            } else if (!failed) {
                return -2;
            }
        }
    }
    EtxAddSpecialCharacter(g, t, st, added ? 1 : 0);
    return 0;
}

int32_t HandleColumn(EtxGroupFrame* g, EtxReaderState* st, const EtxToken* t) {
    // A column break is ignored inside a table and while a frame description is pending.
    if (st->top->slots[34] || EtxGetProperty(st, W().pIntbl) == 1) return 0;
    int32_t failed = 0;
    EtxObject* p = EtxParaCreate(st, &failed, 0);
    if (!p) {
        EtxAddSpecialCharacter(g, t, st, 0);
        return 0;
    }
    // The paragraph is made before the break but appended after it, with keep-with-next off. If
    // none can be made, the break goes in alone and with its flag at 0.
    EtxParaSetKeepNext(p, 0);
    EtxAddSpecialCharacter(g, t, st, 1);
    EtxAppendObject(g, p, st, 0);
    return 0;
}

int32_t PushChain(EtxReaderFrame** stack, EtxReaderFrame* chain) { return EtxPushFrames(stack, chain) == 0 ? 0 : -2; }

// The words (outside a \\* destination) that take a branch of the group reader's own (bit 0);
// the others go straight to the control-word table, without a look at each branch on the way
// (a sheet's cells are mostly such words). Bit 1 marks the content destinations and bit 2 the
// date words, asked of every word that takes a branch (a sheet's cell and row words).
enum : uint8_t { kOwnBranch = 1, kContentDestination = 2, kDateWord = 4 };
// This table decides which words ever reach the branches of GroupRoutine. A word given a new
// branch there must also be marked here, or it goes to the control-word table and its branch is
// never tried.
const std::array<uint8_t, ETX_TOKEN_COUNT>& OwnBranch() {
    static const auto table = [] {
        std::array<uint8_t, ETX_TOKEN_COUNT> t{};
        const Words& w = W();
        const int32_t words[] = {w.cell, w.column, w.listtext, w.pntext, w.page, w.par, w.pict, PictureWords().object,
                                 PictureWords().quorelpictsize, w.row, w.sect, w.shp, w.shpgrp, w.do_, w.shppict, w.tab};
        for (int32_t id = 0; id < ETX_TOKEN_COUNT; ++id) {
            const bool content = EtxIsContentDestination(id), date = EtxIsDateWord(id);
            const bool own = id == ETX_TOKEN_UNKNOWN_DEST || content || w.special[id] || date ||
                             std::find(std::begin(words), std::end(words), id) != std::end(words);
            t[size_t(id)] = uint8_t((own ? kOwnBranch : 0) | (content ? kContentDestination : 0) | (date ? kDateWord : 0));
        }
        return t;
    }();
    return table;
}

// Returns 0 when the tokens are used up or another frame is on top, 1 for a pause, -1 when the
// group closes and -2 on failure. Apart from the pause, a return leaves *tp at the first token not
// yet handled, so reading can go on from there with the next call or the next frame.
int32_t GroupRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    EtxGroupFrame* g = GroupFrameOf(self);
    const Words& w = W();
    const auto& branches = OwnBranch();
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        int32_t id = t->id;
        // Tokens of other libraries outside the table have no effect.
        if (id < 0 || id >= ETX_TOKEN_COUNT) id = ETX_TOKEN_UNKNOWN;
        // The star lives in the frame's flags and not in a local, so it still applies when the
        // batch ends between \* and its word. It is cleared at each token and so reaches only the
        // next one.
        const bool star = (g->flags & 4) != 0;
        g->flags &= ~4u;
        if (id == ETX_TOKEN_TEXT) {
            const char* bytes = static_cast<const char*>(t->text);
            int32_t length = bytes ? t->length : 0;
            // A carriage return at the start of a text token acts as \par: "\rabc" ends the
            // paragraph and then adds "abc". Only the first character is looked at.
            if (length > 0 && bytes[0] == 13) {
                bool flushed = false;
                // The text gathered so far belongs to the paragraph that ends here, so it must be
                // flushed first.
                if (Flush(g, st, w.par, &flushed) != 0) return -2;
                int32_t answer = 0;
                // The rest of the run is read after the paragraph, so this one never pauses.
                if (HandlePar(stack, g, st, flushed, false, tp, np, &answer) != 0) return -2;
                ++bytes;
                --length;
            }
            // While the property asks for base 85, text tokens hold encoded bytes and are decoded
            // before they join the pending run.
            if (length > 0 && EtxGetProperty(st, w.pAsciiDecode) == 85) {
                // Decoded into room of its own: a "z" gives four bytes for one character.
                auto* decoded = static_cast<uint8_t*>(RMM_AllocName(size_t(length) * 4, 1, "etxrdr.c", __LINE__));
                if (!decoded) return -2;
                const int32_t n = EtxAscii85Decode(bytes, length, decoded);
                const int32_t added = AddText(g, st, decoded, n, false);
                RMM_Free(decoded);
                if (added == -2) return -2;
            } else if (AddText(g, st, bytes, length, false) == -2) {
                return -2;
            }
            ++*tp;
            --*np;
            continue;
        }
        if (id == ETX_TOKEN_UNICODE) {
            if (AddText(g, st, t->text, t->length, true) == -2) return -2;
            ++*tp;
            --*np;
            continue;
        }
        // Escaped braces and backslashes are plain text: they join the pending run without a
        // flush, so "a\{b" stays one run.
        if (id == 810 || id == 811 || id == 812) {
            const char c = id == 810 ? '{' : id == 811 ? '}' : '\\';
            if (AddText(g, st, &c, 1, false) == -2) return -2;
            ++*tp;
            --*np;
            continue;
        }
        bool flushed = false;
        // Most words come with no text gathered: no call for them.
        if (g->length != 0 && Flush(g, st, id, &flushed) != 0) return -2;
        int32_t r = 0;
        int32_t answer = 0;
        if (id == ETX_TOKEN_GROUP_START) {
            // An empty group changes nothing, so no level is pushed for it. If its two tokens fall
            // into different batches it takes the ordinary path, to the same effect.
            if (*np >= 2 && (*tp)[1].id == ETX_TOKEN_GROUP_END) {
                *tp += 2;
                *np -= 2;
                continue;
            }
            // The property level and the depth move together: each nested start pushes one level,
            // and its end pops that level.
            if (EtxPushLevel(st) != 0) return -2;
            ++g->depth;
        } else if (id == ETX_TOKEN_GROUP_END) {
            if (g->depth > 1) {
                EtxPopLevel(st);
                --g->depth;
            } else {
                // Only the outermost frame closes the document: its object goes in last, after all
                // content.
                if (g->flags & 1) {
                    EtxObject* doc = g->source ? EtxDocumentObjectForSource(g->source, 0) : EtxDocumentCreate(st);
                    if (!doc) return -2;
                    EtxAppendObject(g, doc, st, 1);
                }
                EtxPopFrame(stack);
                // The group end stays unread, so a reader below that opened this frame gets it and
                // closes its own level.
                return -1;
            }
        } else if (id == ETX_TOKEN_SYMBOL_STAR) {
            g->flags |= 4;
        } else if (!star && !(branches[size_t(id)] & kOwnBranch)) {
            r = EtxDispatchControlWord(stack, t, st);
        } else if (star && (id == ETX_TOKEN_UNKNOWN || id == ETX_TOKEN_UNKNOWN_DEST ||
                            (id < ETX_NAMED_WORDS && rtfparse_TokenLookupInfoById(id)->kind != ETX_CW_DESTINATION &&
                             rtfparse_TokenLookupInfoById(id)->kind != ETX_CW_VALUED_DESTINATION))) {
            // An ignorable destination this reader does not hold is skipped whole.
            r = PushChain(stack, EtxSkipDestination(t, st, 0));
        } else if (id == ETX_TOKEN_UNKNOWN_DEST) {
            r = PushChain(stack, EtxSkipDestination(t, st, 0));
        } else if (branches[size_t(id)] & kContentDestination) {
            // A result of 0 is no error here; only a memory failure is passed on.
            r = EtxOpenContentDestination(stack, t, st, g->container) == -2 ? -2 : 0;
        } else if (w.special[id]) {
            EtxAddSpecialCharacter(g, t, st, 0);
        } else if (branches[size_t(id)] & kDateWord) {
            EtxObject* date = EtxDateFieldForWord(id, st);
            if (!date) return -2;
            EtxAppendObject(g, date, st, 0);
        } else if (id == w.cell) {
            // The cell ends any list text. It is appended by force, as hidden content must not
            // cost the row its cells.
            g->flags &= ~2u;
            EtxObject* cell = EtxCellCreate(st);
            if (!cell) return -2;
            EtxObject* keep = etxobj_Clone(cell);
            EtxAppendObject(g, cell, st, 1);
            EtxLinkParagraphFrame(keep, nullptr, st);
            etxobj_Release(keep);
        } else if (id == w.column) {
            r = HandleColumn(g, st, t);
        } else if (id == w.listtext || id == w.pntext) {
            // This opens no frame: the text that follows is read as ordinary content, and the flag
            // marks its run and its tab as list text.
            g->flags |= 2;
        } else if (id == w.page) {
            r = HandlePage(g, st, t);
        } else if (id == w.par) {
            r = HandlePar(stack, g, st, flushed, true, tp, np, &answer);
        } else if (id == w.pict) {
            // The borders are reset before the picture's own words are read, so those of an
            // earlier picture do not pass to this one.
            EtxResetPictureBorders(st);
            // A picture in deleted text that is not shown is skipped with its words ignored, so
            // neither its data nor its values have an effect.
            r = PushChain(stack, EtxDeletedHidden(st) ? EtxSkipDestination(t, st, 1) : EtxOpenPicture(g->container));
        } else if (id == PictureWords().object) {
            r = PushChain(stack, EtxOpenObject(g->container));
        } else if (id == PictureWords().quorelpictsize) {
            // This word makes a picture object from the state alone, with no bytes and no property
            // list.
            EtxObject* picture = EtxPictureCreate(st, nullptr, 0, nullptr);
            if (!picture) return -2;
            EtxAppendObject(g, picture, st, 0);
        } else if (id == w.row) {
            // A row end is forced in like a cell end, since the table's structure must survive
            // hidden text.
            g->flags &= ~2u;
            EtxObject* row = EtxRowCreate(st);
            if (!row) return -2;
            EtxObject* keep = etxobj_Clone(row);
            EtxAppendObject(g, row, st, 1);
            EtxLinkParagraphFrame(keep, nullptr, st);
            etxobj_Release(keep);
        } else if (id == w.sect) {
            r = HandleSect(stack, g, st, tp, np, &answer);
        } else if (id == w.shp || id == w.shpgrp) {
            r = PushChain(stack, EtxDeletedHidden(st) ? EtxSkipDestination(t, st, 1)
                                                      : EtxOpenShape(g->container, id, 0, nullptr, 0));
        } else if (id == w.do_) {
            r = PushChain(stack, EtxDeletedHidden(st) ? EtxSkipDestination(t, st, 1)
                                                      : EtxOpenDrawingObject(g->container, st));
        } else if (id == w.shppict) {
            // Its content is ordinary content.
        } else if (id == w.tab) {
            // The mark is read before it is cleared. The flag set on the tab pairs it with the
            // list run in front, and HandlePar removes the two together when no paragraph can
            // carry them.
            const bool list = (g->flags & 2) != 0;
            g->flags &= ~2u;
            int32_t dropped = 0;
            EtxObject* tab = EtxTabCreate(st, &dropped, 0);
            if (tab) {
                if (list && tab->kind == kTab) TabOf(tab)->flags |= 16;
                EtxAppendObject(g, tab, st, 0);
            } else if (!dropped && !flushed) {
                return -2;
            }
        } else {
            r = EtxDispatchControlWord(stack, t, st);
        }
        if (r == -2) return -2;
        if (answer == 1) return 1;  // the pause consumed its token
        // A word that pushed a frame is consumed here, so the new frame starts at the token after
        // it; the check at the top of the loop then gives way to it.
        ++*tp;
        --*np;
    }
    return 0;
}

// Text and symbols vanish, but nested groups still push and pop property levels, so values set
// inside one end with it. With ignoreAll at 0 the control words still take effect and may open
// destinations of their own.
int32_t SkipRoutine(EtxReaderFrame** stack, const EtxToken** tp, int32_t* np, EtxReaderState* st) {
    EtxReaderFrame* self = *stack;
    auto* k = static_cast<EtxSkipFrame*>(FrameBody(self));
    while (*np > 0) {
        if (*stack != self) return 0;
        const EtxToken* t = *tp;
        const int32_t id = t->id;
        if (id == ETX_TOKEN_GROUP_START) {
            if (EtxPushLevel(st) != 0) return -2;
            ++k->depth;
        } else if (id == ETX_TOKEN_GROUP_END) {
            // The skipped group's own level was pushed by the frame below, so it is not popped
            // here and the end token is left for that frame.
            if (k->depth <= 1) {
                EtxPopFrame(stack);
                return -1;
            }
            EtxPopLevel(st);
            --k->depth;
        } else if (!k->ignoreAll && id >= 0 && id < ETX_NAMED_WORDS) {
            if (EtxDispatchControlWord(stack, t, st) == -2) return -2;
        }
        ++*tp;
        --*np;
    }
    return 0;
}

// Gives the property ids of the border being described: 0 is the style, 1 the width, 2 the colour,
// 3 the spacing, 4 the shadow, 5 the pattern and 6 the double or triple line. Without a usable
// owner the words apply to the top border.
const uint16_t* OwnerProps(EtxReaderState* st) {
    const uint16_t owner = EtxGetProperty(st, W().pOwner);
    const uint16_t* p = IsSet(owner) ? EtxBorderOwnerProperties(owner) : nullptr;
    return p ? p : EtxBorderOwnerProperties(Tok("brdrt"));
}

void SetColumn(EtxReaderState* st, int32_t word, int16_t value) {
    const uint16_t no = EtxGetProperty(st, W().pColno);
    // Columns count from 1, and an unset number means the first. A number outside 1 to 24, such as
    // 30, also falls back to 1.
    int32_t column = IsSet(no) ? int16_t(no) : 1;
    if (column - 1 < 0 || column - 1 > 23) column = 1;
    const int32_t prop = EtxColumnProperty(word, column);
    // A column without a property of its own gives -1, and the value is dropped.
    if (prop >= 0) EtxSetProperty(st, prop, uint16_t(value));
}

}  // namespace

EtxGroupFrame* GroupFrameOf(EtxReaderFrame* f) {
    // Frames of other types give NULL, so their bodies are never read as a group frame.
    return f && f->type == kFrameGroup ? static_cast<EtxGroupFrame*>(FrameBody(f)) : nullptr;
}

EtxReaderFrame* EtxGroupFrameCreate(EtxObject* container, int32_t outermost, EtxSource* source) {
    EtxReaderFrame* f = EtxFrameCreate(kFrameGroup, int32_t(sizeof(EtxGroupFrame)));
    if (!f) return nullptr;
    EtxGroupFrame* g = GroupFrameOf(f);
    g->text = static_cast<char*>(RMM_AllocName(kBufferStart, 1, "etxrdr.c", __LINE__));
    if (!g->text) {
        // The container has not been cloned yet, so the frame's own block is all there is to free.
        RMM_Free(f);
        return nullptr;
    }
    g->capacity = kBufferStart;
    g->flags = outermost ? 1 : 0;
    g->container = etxobj_Clone(container);
    // The group's start was read by whoever opened the frame, so the first unmatched group end
    // closes it.
    g->depth = 1;
    // The source is stored without a reference and must outlive the frame.
    g->source = source;
    return f;
}

// A new frame type needs an entry here and in EtxFrameCleanupRoutine, as types unknown to these
// two go to the destination readers.
FrameRoutine EtxFrameRoutine(int32_t type) {
    switch (type) {
    case kFrameGroup: return GroupRoutine;
    case kFrameSkip: return SkipRoutine;
    case kFramePicture: case kFrameObject: return EtxPictureFrameRoutine(type);
    case kFrameShape: return EtxShapeFrameRoutine(type);
    case kFrameDrawing: return EtxDrawingFrameRoutine(type);
    default: return EtxDestinationRoutine(type);
    }
}

FrameCleanup EtxFrameCleanupRoutine(int32_t type) {
    if (type == kFramePicture || type == kFrameObject) return EtxPictureFrameCleanup(type);
    if (type == kFrameShape) return EtxShapeFrameCleanup(type);
    if (type == kFrameDrawing) return EtxDrawingFrameCleanup(type);
    // A skip frame holds only two numbers, so it has no cleanup.
    return type == kFrameGroup ? FreeGroup : type == kFrameSkip ? nullptr : EtxDestinationCleanup(type);
}

int32_t EtxDeletedHidden(EtxReaderState* st) {
    // Deleted text counts as hidden only when a tracked-changes setting is present and its entry 0
    // or 3 is off; without the setting it is shown.
    if (!st || EtxGetProperty(st, W().pDeleted) != 1 || !st->trackedChanges) return 0;
    return st->trackedChanges[0] == 0 || st->trackedChanges[3] == 0 ? 1 : 0;
}

// Takes over the caller's reference in each case: the object is either appended or released. A
// caller that needs it afterwards must clone it first. Returns 0 when appended and 1 when not;
// force lets a hidden object through.
int32_t EtxAppendObject(EtxGroupFrame* g, EtxObject* o, EtxReaderState* st, int32_t force) {
    if (!o) return 1;
    const bool shown = st ? st->showHiddenText != 0 : false;
    if (!force && !shown && (etxobj_Flags(o) & 2)) {
        etxobj_Release(o);
        return 1;
    }
    if (etxobj_AppendChild(g->container, o) != 0) {
        etxobj_Release(o);
        return 1;
    }
    return 0;
}

int32_t EtxAddSpecialCharacter(EtxGroupFrame* g, const EtxToken* t, EtxReaderState* st, int32_t flag) {
    EtxObject* font = EtxGetSlot(st, 6);
    // Nothing is added without a font or in deleted text that is hidden. The group reader ignores
    // this result, so the character is simply left out.
    if (!font || EtxDeletedHidden(st)) return -1;
    EtxObject* o = EtxSpecialCharCreate(t, font, EtxStateDocInfo(st));
    if (!o) return -1;
    EtxSpecialSetFlag(o, flag);
    EtxAppendObject(g, o, st, 0);
    return 0;
}

namespace {

// The state carries a positioned-frame word: without one the pending description is only the
// remains of an earlier group's words.
bool DescribesFrame(const EtxReaderState* st) {
    static const int32_t ids[] = {
        rtfparse_TokenLookupInfoByName("absh", 4)->propertyId,    rtfparse_TokenLookupInfoByName("absw", 4)->propertyId,
        rtfparse_TokenLookupInfoByName("posx", 4)->propertyId,    rtfparse_TokenLookupInfoByName("posnegx", 7)->propertyId,
        rtfparse_TokenLookupInfoByName("posy", 4)->propertyId,    rtfparse_TokenLookupInfoByName("posnegy", 7)->propertyId,
        rtfparse_TokenLookupInfoByName("posxc", 5)->propertyId,   rtfparse_TokenLookupInfoByName("posyb", 5)->propertyId,
        rtfparse_TokenLookupInfoByName("phcol", 5)->propertyId,   rtfparse_TokenLookupInfoByName("pvpara", 6)->propertyId,
        rtfparse_TokenLookupInfoByName("nowrap", 6)->propertyId,
    };
    // One such word is enough; they need not come together.
    for (int32_t id : ids)
        if (EtxGetProperty(st, id) != kPropUnset) return true;
    return false;
}

// The text (the body, a header, a note ...) an object lies in: the top of its tree.
const EtxObject* TextOf(const EtxObject* o) {
    while (etxobj_Parent(o)) o = etxobj_Parent(o);
    return o;
}

// Two paragraphs, both linked, of different texts.
bool OtherText(const EtxObject* a, const EtxObject* b) {
    // Objects not yet in a tree cannot be compared by their top, so they never count as lying in
    // different texts.
    return etxobj_IsLinked(a) && etxobj_IsLinked(b) && TextOf(a) != TextOf(b);
}

// A header's levels that go on with the frame words of the text the header stands in get a
// frame of their own with those words: one frame is never taken by two texts.
void OwnHeaderFrame(EtxReaderState* st) {
    EtxPropertySet* outside = st->top;
    while (outside && (outside->flags & 1)) outside = outside->below;
    EtxObject* theirs = outside ? outside->slots[34] : nullptr;
    // Nothing is copied when the outer text has no frame description, when no header level is
    // open, or when the header already has a description of its own.
    if (!FrameOf(theirs) || st->top == outside || st->top->slots[34] != theirs) return;
    EtxObject* own = etxofrm_CopyWords(theirs);
    if (!own) return;
    // Each level that shared the outer description gets the same copy. If only the top one
    // changed, closing a nested group in the header would bring the outer text's frame back.
    for (EtxPropertySet* l = st->top; l != outside; l = l->below) {
        if (l->slots[34] != theirs) continue;
        etxobj_Release(l->slots[34]);
        l->slots[34] = etxobj_Clone(own);
        if (l->flags & 4) l->givenSlots |= uint64_t(1) << 34;
    }
    etxobj_Release(own);
}

// Two descriptions of the same frame: every field from the width to the flags.
bool SameFrame(const EtxFrame* a, const EtxFrame* b) {
    return a->width == b->width && a->height == b->height && a->hReference == b->hReference &&
           a->vReference == b->vReference && a->hAlignment == b->hAlignment && a->vAlignment == b->vAlignment &&
           a->hOffset == b->hOffset && a->vOffset == b->vOffset && a->distanceX == b->distanceX &&
           a->distanceY == b->distanceY && a->dropCapLines == b->dropCapLines && a->dropCapKind == b->dropCapKind &&
           a->flags == b->flags;
}

}  // namespace

void EtxLinkParagraphFrame(EtxObject* object, EtxObject* description, EtxReaderState* st) {
    if (!object || !st) return;
    EtxObject* p = object;
    // A cell, row or section end is not itself a paragraph; the frame is tied to the paragraph
    // that it closes.
    if (object->kind == kTableRow || object->kind == kTableCell || object->kind == kSection)
        p = EtxParagraphOfEnd(object);
    if (!p || p->kind != kParagraph) return;
    EtxObject* d = description;
    if (!FrameOf(d) && st->top->slots[34] && DescribesFrame(st)) {
        // The copy has to be made before slot 34 is read, because it may replace what the slot
        // holds.
        OwnHeaderFrame(st);
        d = EtxGetSlot(st, 34);
    }
    // A frame takes whole paragraphs out of the text's list: cells stay in their rows.
    if (!FrameOf(d) || EtxParaInTable(p)) d = nullptr;
    bool continued = false;
    // The previous paragraph and its frame decide whether this paragraph goes on with that frame
    // or starts one.
    EtxObject* q = st->top->slots[35];
    EtxObject* f = q ? reinterpret_cast<EtxObject*>(EtxParaGetCallerWord(q)) : nullptr;
    // A frame's paragraphs lie in one text. A header's or a note's paragraph going on with the
    // body's frame, or taking it, would have it take the body up to the section's end and name
    // it from a text the frame's content holds: a cycle never freed. Only the body takes back
    // a frame another text took (a note's paragraph read before the rest of its framed body
    // paragraph does; the layout drops the frame from the note).
    const bool otherText = FrameOf(f) && q != p && OtherText(q, p);
    // A description already used by another text is refused here, unless the paragraph lies in the
    // body.
    if (FrameOf(d) && FrameOf(d)->first && FrameOf(d)->text != TextOf(p) && TextOf(p) != st->body) d = nullptr;
    if (FrameOf(f) && d && q != p && !otherText) {
        const bool tableLinked = EtxParaInTable(q) && etxobj_IsLinked(q);
        // After a linked table paragraph the descriptions need not match; otherwise all their
        // fields must be equal for the frame to go on.
        if (tableLinked || SameFrame(FrameOf(f), FrameOf(d))) {
            FrameOf(f)->last = object;
            EtxParaSetCallerWord(p, reinterpret_cast<intptr_t>(f));
            // A frame stays linked from its first and its latest paragraph.
            if (FrameOf(f)->first != q && FrameOf(f)->firstParagraph != q) EtxParaSetCallerWord(q, 0);
            continued = true;
        }
    }
    // A new frame begins and ends with this object until a later paragraph extends it.
    if (d && !continued) {
        FrameOf(d)->first = FrameOf(d)->last = object;
        FrameOf(d)->firstParagraph = p;
        FrameOf(d)->text = TextOf(p);
        EtxParaSetCallerWord(p, reinterpret_cast<intptr_t>(d));
    }
    // The slot is set even for a paragraph without a frame: the next one then finds nothing to go
    // on with, which is how a frame ends.
    EtxSetSlot(st, 35, p);
}

int32_t EtxColumnProperty(int32_t word, int32_t column) {
    // Each word has 20 consecutive ids, one for each column: \colsr for column 3 gives 198 and
    // \colw for column 20 gives 264.
    if (column < 1 || column > 20) return -1;
    const Words& w = W();
    if (word == w.colsr) return 196 + column - 1;
    if (word == w.quorelcolsrf) return 220 + column - 1;
    if (word == w.colw) return 245 + column - 1;
    if (word == w.quorelcolwf) return 269 + column - 1;
    return -1;
}

int32_t EtxScanBreakKind(const EtxToken* tokens, int32_t count, EtxObject* previous) {
    const Words& w = W();
    bool sectd = false;
    // At most nine tokens are read, so a break word further on is not seen.
    const int32_t n = count < 9 ? count : 9;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = tokens[i].id;
        for (int32_t k : w.sbk)
            if (id == k) return k;
        if (id == w.sectd) sectd = true;
    }
    // The first break word wins. Without one, \sectd or the lack of an earlier section gives a
    // page break, and otherwise the earlier section's break is repeated.
    if (!previous || sectd) return w.sbkpage;
    return EtxSectionBreak(previous);
}

EtxReaderFrame* EtxSkipDestination(const EtxToken* t, EtxReaderState* st, int32_t ignoreAll) {
    if (t && t->id >= 0 && t->id < ETX_NAMED_WORDS) {
        const EtxControlWord* c = rtfparse_TokenLookupInfoById(t->id);
        // The number of a valued destination is recorded even though its content is skipped.
        if (c && c->kind == ETX_CW_VALUED_DESTINATION) EtxSetProperty(st, c->propertyId, uint16_t(t->number));
    }
    EtxReaderFrame* f = EtxFrameCreate(kFrameSkip, int32_t(sizeof(EtxSkipFrame)));
    if (!f) return nullptr;
    auto* k = static_cast<EtxSkipFrame*>(FrameBody(f));
    k->depth = 1;
    k->ignoreAll = ignoreAll;
    return f;
}

int32_t EtxOpenDestination(EtxReaderFrame** stack, const EtxToken* t, EtxReaderState* st) {
    const int32_t opened = EtxOpenTableDestination(stack, t, st);
    // The table's answer of 1 becomes 0 for the caller. A word without a reader is skipped, but
    // its control words still take effect because ignoreAll is 0.
    if (opened != 0) return opened == 1 ? 0 : -2;
    return EtxPushFrames(stack, EtxSkipDestination(t, st, 0)) == 0 ? 0 : -2;
}

namespace {

// The commands' own steps: out of EtxDispatchControlWord, so that the words that only set a
// value (most of them) take a short path.
[[gnu::noinline]] void DispatchCommand(int32_t id, int16_t n, EtxReaderState* st) {
    const Words& w = W();
    if (id == w.pard) EtxResetParagraph(st);
    else if (id == w.plain) EtxResetCharacter(st);
    else if (id == w.sectd) EtxResetSection(st);
    else if (id == w.trowd) EtxResetRow(st);
    else if (id == w.quoreltabd) EtxResetTabs(st);
    else if (id == w.s || id == w.cs || id == w.ds) {
        const int32_t prop = id == w.s ? w.pStyle : id == w.cs ? w.pCharStyle : w.pSectStyle;
        // A number of -1 means that the word had none, and style 0 is taken.
        const uint16_t v = n == -1 ? 0 : uint16_t(n);
        EtxSetProperty(st, prop, v);
        // The style number is always recorded, but the style's properties are applied only while
        // the state asks for it.
        if (IsSet(EtxGetProperty(st, w.pSetStyles)))
            EtxApplyStyle(st, id == w.cs ? 0 : id == w.s ? 1 : 2, v, 0, 0);
    } else if (id == w.nosupersub) {
        EtxSetProperty(st, w.pSub, kPropUnset);
        EtxSetProperty(st, w.pSuper, kPropUnset);
    } else if (id == w.colsr || id == w.colw || id == w.quorelcolsrf || id == w.quorelcolwf) {
        SetColumn(st, id, n);
    } else if (id == w.brdrw || id == w.brdrcf || id == w.brsp) {
        const uint16_t* o = OwnerProps(st);
        EtxSetProperty(st, id == w.brdrw ? o[1] : id == w.brdrcf ? o[2] : o[3], uint16_t(n));
    } else if (id == w.brdrs || id == w.brdrth) {
        const uint16_t* o = OwnerProps(st);
        const uint16_t was = EtxGetProperty(st, o[0]);
        // A border that had no style gets a width of 15. In \brdrs\brdrw30 the later word then
        // sets 30, and a second \brdrs leaves that 30 alone because the style is already set.
        if (!IsSet(was) || was == 0) EtxSetProperty(st, o[1], 15);
        EtxSetProperty(st, o[0], uint16_t(id));
    } else if (id == w.brdrsh) {
        EtxSetProperty(st, OwnerProps(st)[4], uint16_t(id));
    } else if (id == w.brdrdb || id == w.brdrtriple) {
        EtxSetProperty(st, OwnerProps(st)[6], uint16_t(id));
    } else if (w.pattern[id]) {
        EtxSetProperty(st, OwnerProps(st)[5], uint16_t(id));
    }
}

}  // namespace

int32_t EtxDispatchControlWord(EtxReaderFrame** stack, const EtxToken* t, EtxReaderState* st) {
    const int32_t id = t->id;
    // Binary data and ids without a named word have no effect and are no error.
    if (id == ETX_TOKEN_BIN || id < 0 || id >= ETX_NAMED_WORDS) return 0;
    const EtxControlWord* c = rtfparse_TokenLookupInfoById(id);
    if (!c) return 0;
    static const int32_t chftn = Tok("chftn");
    if (id == chftn && st) ++st->footnoteMarks;
    const int16_t n = t->number;
    switch (c->kind) {
    case ETX_CW_SYMBOL:
    case ETX_CW_COMMAND:
        DispatchCommand(id, n, st);
        return 0;
    case ETX_CW_FLAG:
        // A flag stores its own token id, so among words that share a property the last one read
        // wins.
        EtxSetProperty(st, c->propertyId, uint16_t(id));
        return 0;
    case ETX_CW_VALUE:
        // A value word without a number, given as -1, takes its default from the table.
        EtxSetProperty(st, c->propertyId, n == -1 ? uint16_t(c->defaultParam) : uint16_t(n));
        return 0;
    case ETX_CW_DESTINATION:
    case ETX_CW_VALUED_DESTINATION:
        return EtxOpenDestination(stack, t, st);
    default:
        return 0;
    }
}

}  // namespace etx
