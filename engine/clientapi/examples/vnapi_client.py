#!/usr/bin/python3
"""A python3 ctypes client of the flat client library, following vnapi.h: finds the engine's
frame, prints its version, and with a file opens it and prints the new window's id; with
--document it opens the file in a document window and walks its pages, layer, zoom, title
and a second view, then closes both, one line per step; with --print it prints the file to
the printer's file OUT as the C example's --print does (with x1 y1 x2 y2 after OUT, that area of the
first page); with --scan it scans as the C
example's --scan does; with --3d it loads a model as a 3D document and asks its 3D data,
inflates both streams with zlib and writes the second as OUT; with --com it takes the C
example's --com steps through COM; --mixed N with a file also turns its pages, as the C example's does.
    vnapi_client.py <engine folder> [file | --mixed N [file] | --document file | --print file printer out [x1 y1 x2 y2] | --scan |
                                     --3d model out | --com step...]"""
import ctypes
import sys
import time

folder = sys.argv[1]
os_lib = ctypes.CDLL(folder + "/VX_OS.so", mode=ctypes.RTLD_GLOBAL)
vn = ctypes.CDLL(folder + "/VNAPID32.so")


class Msg(ctypes.Structure):
    _fields_ = [("hwnd", ctypes.c_uint32), ("message", ctypes.c_uint32), ("wParam", ctypes.c_size_t),
                ("lParam", ctypes.c_ssize_t), ("time", ctypes.c_uint32)]


os_lib.FindWindowA.restype = ctypes.c_uint32
os_lib.FindWindowA.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
os_lib.PeekMessageA.argtypes = [ctypes.POINTER(Msg), ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]
os_lib.DispatchMessageA.argtypes = [ctypes.POINTER(Msg)]
os_lib.DispatchMessageA.restype = ctypes.c_ssize_t
vn.VN_Startup.argtypes = [ctypes.c_uint32]
vn.VN_SetTransportMechanism.argtypes = [ctypes.c_int16]
vn.VN_SetServerTransportWindow.argtypes = [ctypes.c_uint32]
vn.VN_GetVXVersion.argtypes = [ctypes.POINTER(ctypes.c_uint16)] * 3 + [ctypes.c_int16, ctypes.c_char_p]
vn.VN_ProcessCmdLine.argtypes = [ctypes.c_char_p]
NEWDOCWIN = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int32)
vn.VN_RegisterNotify.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]

if len(sys.argv) > 2 and sys.argv[2] == "--com":
    assert vn.VN_Startup(0) == 0
    vn.VN_SetTransportMechanism(1)
    vn.VN_StartVexilor.argtypes = [ctypes.c_int32]
    vn.VN_LockVexilor.argtypes = [ctypes.c_int16]
    for step in sys.argv[3:]:
        if step == "start":
            print("start", vn.VN_StartVexilor(0))
        elif step in ("lock", "unlock"):
            print(step, vn.VN_LockVexilor(1 if step == "lock" else 0))
        elif step == "terminate":
            print("terminate", vn.VN_Terminate())
        elif step == "version":
            major, minor, build = ctypes.c_uint16(), ctypes.c_uint16(), ctypes.c_uint16()
            text = ctypes.create_string_buffer(32)
            r = vn.VN_GetVXVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(build), 32, text)
            print("version", r, major.value, minor.value, build.value, text.value.decode())
        sys.stdout.flush()
    vn.VN_Shutdown()
    sys.exit(0)

frame = os_lib.FindWindowA(b"Vexilor:Frame", None)
if not frame:
    print("no engine")
    sys.exit(1)
assert vn.VN_Startup(0) == 0
vn.VN_SetTransportMechanism(2)
vn.VN_SetServerTransportWindow(frame)
major, minor, build = ctypes.c_uint16(), ctypes.c_uint16(), ctypes.c_uint16()
text = ctypes.create_string_buffer(32)
r = vn.VN_GetVXVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(build), 32, text)
print("version", r, major.value, minor.value, build.value, text.value.decode())
if len(sys.argv) > 3 and sys.argv[2] == "--mixed":
    n, wrong = int(sys.argv[3]), 0
    vn.VN_UnitConversion.argtypes = [ctypes.c_int32, ctypes.c_double, ctypes.c_int32, ctypes.POINTER(ctypes.c_double)]
    # With a file of two pages or more, open in a window of its own, every eighth command turns
    # its page: the page notifications are counted for that window and for any other.
    docwin, turns, notes = 0, 0, [0, 0]
    if len(sys.argv) > 4:
        ids, count = (ctypes.c_int32 * 8)(), ctypes.c_int16()
        vn.VN_OpenDocumentWindow.argtypes = [ctypes.c_int16, ctypes.c_char_p, ctypes.c_int16, ctypes.c_void_p, ctypes.c_void_p]
        vn.VN_GotoPage.argtypes = [ctypes.c_int32, ctypes.c_int16]
        if vn.VN_OpenDocumentWindow(0, sys.argv[4].encode(), 8, ctypes.byref(count), ids) != 0 or count.value < 1:
            sys.exit(6)
        docwin = ids[0]

        @ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int32, ctypes.c_int16, ctypes.c_int32)
        def on_page(window, page, page_id):
            notes[0 if window == docwin else 1] += 1
            return 0

        vn.VN_RegisterNotify(10, docwin, ctypes.cast(on_page, ctypes.c_void_p))
    for i in range(n):
        if docwin and i % 8 == 7:
            turns += 1
            wrong += vn.VN_GotoPage(docwin, 1 + turns % 2) != 0
        elif i % 2 == 0:
            r = vn.VN_GetVXVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(build), 32, text)
            wrong += r != 0 or (major.value, minor.value, build.value, text.value) != (7, 60, 158, b"7.60GC")
        else:
            mm = ctypes.c_double()
            r = vn.VN_UnitConversion(1, float(i), 5, ctypes.byref(mm))
            wrong += r != 0 or abs(mm.value - i * 25.4) > 1e-6
    if docwin:
        # Every turn's notification, then a moment more for any that should not come.
        msg, end = Msg(), time.monotonic() + 10
        while time.monotonic() < end:
            if os_lib.PeekMessageA(ctypes.byref(msg), 0, 0, 0, 1):
                os_lib.DispatchMessageA(ctypes.byref(msg))
            else:
                if notes[0] >= turns:
                    end = min(end, time.monotonic() + 0.2)
                time.sleep(0.001)
        vn.VN_UnregisterNotify(10, docwin, ctypes.cast(on_page, ctypes.c_void_p))
        wrong += vn.VN_CloseDocumentWindow(docwin, 0) != 0
    print("mixed", n, wrong)
    if docwin:
        print("notes", turns, notes[0], notes[1])
elif len(sys.argv) > 3 and sys.argv[2] == "--document":
    c_int16, c_int32, byref = ctypes.c_int16, ctypes.c_int32, ctypes.byref

    class LayerInfo(ctypes.Structure):
        _pack_ = 2
        _fields_ = [("layerType", ctypes.c_uint16), ("tileCount", ctypes.c_uint16), ("colorCount", ctypes.c_uint32),
                    ("sizePixelX", ctypes.c_uint32), ("sizePixelY", ctypes.c_uint32), ("resolutionX", ctypes.c_uint16),
                    ("resolutionY", ctypes.c_uint16), ("tileSizeX", ctypes.c_uint32), ("tileSizeY", ctypes.c_uint32),
                    ("entityCount", ctypes.c_uint32), ("selectedCount", ctypes.c_uint32), ("apiFormatID", ctypes.c_uint16),
                    ("subPageNum", ctypes.c_uint16), ("headerString", ctypes.c_char * 100), ("dataString", ctypes.c_char * 100),
                    ("fileName", ctypes.c_char * 256), ("headerRotation", ctypes.c_uint16)]

    assert ctypes.sizeof(LayerInfo) == 498
    vn.VN_OpenDocumentWindow.argtypes = [c_int16, ctypes.c_char_p, c_int16, ctypes.c_void_p, ctypes.c_void_p]
    vn.VN_GetNumberPages.argtypes = [c_int32, ctypes.c_void_p]
    vn.VN_GetPageIDs.argtypes = [c_int32, c_int16, ctypes.c_void_p, ctypes.c_void_p]
    vn.VN_GotoPage.argtypes = [c_int32, c_int16]
    vn.VN_GetLayerIDs.argtypes = [c_int32, c_int16, ctypes.c_void_p, ctypes.c_void_p]
    vn.VN_GetLayerInfo.argtypes = [c_int32, c_int32, ctypes.c_void_p]
    vn.VN_SetZoomFactor.argtypes = [c_int32, c_int16, ctypes.c_double, c_int32, c_int32]
    vn.VN_GetZoomFactor.argtypes = [c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    vn.VN_GetVisiblePageArea.argtypes = [c_int32, c_int32] + [ctypes.c_void_p] * 5
    vn.VN_GetTitle.argtypes = [c_int32, c_int16, ctypes.c_char_p]
    vn.VN_NewView.argtypes = [c_int32, c_int16, ctypes.c_void_p]
    vn.VN_CloseDocumentWindow.argtypes = [c_int32, c_int16]
    vn.VN_GetDocumentWindows.argtypes = [c_int16, ctypes.c_void_p, ctypes.c_void_p]
    CHANGEPAGE = ctypes.CFUNCTYPE(c_int32, c_int32, c_int16, c_int32)
    count, ids = c_int16(), (c_int32 * 8)()
    r = vn.VN_OpenDocumentWindow(0, sys.argv[3].encode(), 8, byref(count), ids)
    print("open", r, count.value)
    docwin = ids[0]
    pages = c_int16()
    print("pages", vn.VN_GetNumberPages(docwin, byref(pages)), pages.value)
    print("pageids", vn.VN_GetPageIDs(docwin, 8, byref(count), ids), count.value)
    changed = []
    on_change = CHANGEPAGE(lambda w, number, page: changed.append(number) or 0)
    vn.VN_RegisterNotify(10, docwin, ctypes.cast(on_change, ctypes.c_void_p))
    r = vn.VN_GotoPage(docwin, 2)
    msg = Msg()
    end = time.time() + 5
    while not changed and time.time() < end:
        if os_lib.PeekMessageA(byref(msg), 0, 0, 0, 1):
            os_lib.DispatchMessageA(byref(msg))
        else:
            time.sleep(0.001)
    print("goto", r, "changepage", changed[0] if changed else 0)
    layers, layer_ids, info = c_int16(), (c_int32 * 4)(), LayerInfo()
    r = vn.VN_GetLayerIDs(ids[0], 4, byref(layers), layer_ids)
    if r == 0:
        r = vn.VN_GetLayerInfo(docwin, layer_ids[0], byref(info))
    print("layer", r, info.sizePixelX, info.sizePixelY, info.resolutionX, info.resolutionY)
    zoom, zx, zy = ctypes.c_double(), c_int32(), c_int32()
    units, x1, y1, x2, y2 = c_int16(), c_int32(), c_int32(), c_int32(), c_int32()

    def area():
        return vn.VN_GetVisiblePageArea(docwin, 0, byref(units), byref(x1), byref(y1), byref(x2), byref(y2))

    print("fitzoom", vn.VN_GetZoomFactor(docwin, byref(zoom), byref(zx), byref(zy)), "%.6f" % zoom.value)
    r = area()
    print("fitarea", r, units.value, x1.value, y1.value, x2.value, y2.value)
    print("setzoom", vn.VN_SetZoomFactor(docwin, 9, zoom.value * 4, 0, 0))
    print("zoom", vn.VN_GetZoomFactor(docwin, byref(zoom), None, None), "%.6f" % zoom.value)
    r = area()
    print("area", r, units.value, x1.value, y1.value, x2.value, y2.value)
    title = ctypes.create_string_buffer(64)
    r = vn.VN_GetTitle(docwin, 64, title)
    print("title", r, title.value.decode())
    view = c_int32()
    r = vn.VN_NewView(docwin, 0, byref(view))
    print("newview", r, int(view.value not in (0, docwin)))
    if view.value:
        print("closeview", vn.VN_CloseDocumentWindow(view.value, 0))
    print("close", vn.VN_CloseDocumentWindow(docwin, 0))
    print("windows", vn.VN_GetDocumentWindows(0, byref(count), None), count.value)
elif len(sys.argv) > 5 and sys.argv[2] == "--print":
    c_int16, c_int32, byref = ctypes.c_int16, ctypes.c_int32, ctypes.byref

    class PrintOptions(ctypes.Structure):
        _fields_ = [(name, c_int16) for name in ("ColorType", "Threshold", "Brightness", "ScaleType", "Orientation",
                                                  "Annotation", "Hotspot", "fileinfo")] + [("fileName", ctypes.c_char * 516)]

    vn.VN_OpenDocumentWindow.argtypes = [c_int16, ctypes.c_char_p, c_int16, ctypes.c_void_p, ctypes.c_void_p]
    vn.VN_SetPrinterName.argtypes = [ctypes.c_char_p] * 3
    vn.VN_SetPrintOptionsEx.argtypes = [c_int16] * 8 + [ctypes.c_char_p, c_int16]
    vn.VN_SetPrintMargins.argtypes = [ctypes.c_double] * 4 + [c_int16, c_int16]
    vn.VN_PrintDocumentWindow.argtypes = [c_int32] + [c_int16] * 11
    vn.VN_PrintAreaDocumentWindow.argtypes = [c_int32, c_int16] + [c_int32] * 4 + [c_int16]
    vn.VN_GetPrintOptions.argtypes = [ctypes.c_void_p]
    vn.VN_GetPrintMargins.argtypes = [ctypes.c_void_p] * 5
    vn.VN_CloseDocumentWindow.argtypes = [c_int32, c_int16]
    PRINTCOMPLETE = ctypes.CFUNCTYPE(c_int32, c_int32, c_int16)
    count, ids = c_int16(), (c_int32 * 4)()
    r = vn.VN_OpenDocumentWindow(0, sys.argv[3].encode(), 4, byref(count), ids)
    print("open", r, count.value)
    docwin = ids[0]
    print("printer", vn.VN_SetPrinterName(sys.argv[4].encode(), b"PDF Writer", b"FILE:"))
    print("setoptions", vn.VN_SetPrintOptionsEx(0, 128, 0, 1, 1, 1, 1, 0x01, sys.argv[5].encode(), 0))
    print("setmargins", vn.VN_SetPrintMargins(0.5, 0.25, 0.75, 1.0, 1, 0))
    states = []
    callback = PRINTCOMPLETE(lambda window, state: states.append(state) or 0)
    vn.VN_RegisterNotify(23, docwin, ctypes.cast(callback, ctypes.c_void_p))
    area = [int(v) for v in sys.argv[6:10]]
    if len(area) == 4:
        r = vn.VN_PrintAreaDocumentWindow(docwin, 0, *area, 0)
    else:
        r = vn.VN_PrintDocumentWindow(docwin, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0)
    msg = Msg()
    # Only a document's print raises PrintComplete: an area's is over when its call returns, so
    # what is already queued is all it could have sent.
    while r == 0 and len(area) == 4 and os_lib.PeekMessageA(byref(msg), 0, 0, 0, 1):
        os_lib.DispatchMessageA(byref(msg))
    end = time.time() + 10
    while r == 0 and len(area) != 4 and not states and time.time() < end:
        if os_lib.PeekMessageA(byref(msg), 0, 0, 0, 1):
            os_lib.DispatchMessageA(byref(msg))
        else:
            time.sleep(0.001)
    print("print", r, states[0] if states else 99)
    o = PrintOptions()
    r = vn.VN_GetPrintOptions(byref(o))
    print("options", r, o.ColorType, o.Threshold, o.Brightness, o.ScaleType, o.Orientation, o.Annotation, o.Hotspot,
          o.fileinfo, o.fileName.decode())
    m = [ctypes.c_double() for _ in range(4)]
    units = c_int16()
    r = vn.VN_GetPrintMargins(*(byref(v) for v in m), byref(units))
    print("margins", r, *("%.2f" % v.value for v in m), units.value)
    vn.VN_CloseDocumentWindow(docwin, 0)
elif len(sys.argv) > 2 and sys.argv[2] == "--scan":
    c_int16, c_int32, byref = ctypes.c_int16, ctypes.c_int32, ctypes.byref
    SCANCOMPLETE = ctypes.CFUNCTYPE(c_int32, c_int32, ctypes.c_char_p, c_int16, c_int16)
    vn.VN_StartScan.argtypes = [c_int32]
    vn.VN_GetNumberPages.argtypes = [c_int32, ctypes.c_void_p]
    vn.VN_CloseDocumentWindow.argtypes = [c_int32, c_int16]
    vn.VN_UnregisterNotify.argtypes = [c_int32, c_int32, ctypes.c_void_p]
    scans = []
    callback = SCANCOMPLETE(lambda window, name, pages, status: scans.append((window, name.decode(), pages, status)) or 0)
    vn.VN_RegisterNotify(3, 0, ctypes.cast(callback, ctypes.c_void_p))
    r = vn.VN_StartScan(0)
    msg = Msg()
    end = time.time() + 10
    while r == 0 and not scans and time.time() < end:
        if os_lib.PeekMessageA(byref(msg), 0, 0, 0, 1):
            os_lib.DispatchMessageA(byref(msg))
        else:
            time.sleep(0.001)
    window, name, pages, status = scans[0] if scans else (0, "", 0, 0)
    print("scan", r, pages, status, name)
    vn.VN_UnregisterNotify(3, 0, ctypes.cast(callback, ctypes.c_void_p))
    count = c_int16()
    print("scanwindow", vn.VN_GetNumberPages(window, byref(count)) if window else -1, count.value)
    if window:
        vn.VN_CloseDocumentWindow(window, 0)
elif len(sys.argv) > 4 and sys.argv[2] == "--3d":
    import zlib
    c_int32, c_void_p, byref = ctypes.c_int32, ctypes.c_void_p, ctypes.byref
    vn.VN_Load3DDocument.argtypes = [ctypes.c_int16, ctypes.c_char_p, c_void_p, c_void_p, c_void_p]
    vn.VN_GetDocument3DData.argtypes = [c_int32, c_void_p, c_void_p]
    vn.VN_FreeDocObjectMemory.argtypes = [c_void_p]
    vn.VN_UnloadDocument.argtypes = [c_int32]

    def whole(data, size):
        """The memory's bytes inflated, or None when they are no one whole zlib stream."""
        d = zlib.decompressobj()
        x = d.decompress(ctypes.string_at(data, size.value))
        return x if x and d.eof and not d.unused_data else None

    doc, data, size = c_int32(), c_void_p(), ctypes.c_uint32()
    r = vn.VN_Load3DDocument(0, sys.argv[3].encode(), byref(doc), byref(data), byref(size))
    loaded = whole(data, size) if r == 0 else None
    if r == 0:
        vn.VN_FreeDocObjectMemory(data)
    print("load3d", r, loaded is not None)
    data, size = c_void_p(), ctypes.c_uint32()
    r = vn.VN_GetDocument3DData(doc, byref(data), byref(size))
    asked = whole(data, size) if r == 0 else None
    if r == 0:
        vn.VN_FreeDocObjectMemory(data)
        if asked:
            open(sys.argv[4], "wb").write(asked)
    print("data3d", r, asked is not None, asked == loaded)
    print("unload", vn.VN_UnloadDocument(doc))
elif len(sys.argv) > 2:
    seen = []
    callback = NEWDOCWIN(lambda docwin: seen.append(docwin) or 0)
    print("register", vn.VN_RegisterNotify(8, 0, ctypes.cast(callback, ctypes.c_void_p)))
    print("cmdline", vn.VN_ProcessCmdLine(sys.argv[2].encode()))
    msg = Msg()
    end = time.time() + 10
    while not seen and time.time() < end:
        if os_lib.PeekMessageA(ctypes.byref(msg), 0, 0, 0, 1):
            os_lib.DispatchMessageA(ctypes.byref(msg))
        else:
            time.sleep(0.005)
    print("newdocwin", seen[0] if seen else "none")
vn.VN_Shutdown()
