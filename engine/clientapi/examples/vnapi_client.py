#!/usr/bin/python3
"""A python3 ctypes client of the flat client library, following vnapi.h: finds the engine's
frame, prints its version, and with a file opens it and prints the new window's id.
    vnapi_client.py <engine folder> [file | --mixed N]"""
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
    for i in range(n):
        if i % 2 == 0:
            r = vn.VN_GetVXVersion(ctypes.byref(major), ctypes.byref(minor), ctypes.byref(build), 32, text)
            wrong += r != 0 or (major.value, minor.value, build.value, text.value) != (7, 60, 158, b"7.60GC")
        else:
            mm = ctypes.c_double()
            r = vn.VN_UnitConversion(1, float(i), 5, ctypes.byref(mm))
            wrong += r != 0 or abs(mm.value - i * 25.4) > 1e-6
    print("mixed", n, wrong)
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
