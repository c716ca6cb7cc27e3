#!/usr/bin/python3
# Prints what the security handler needs of an encrypted PDF file, read through qpdf's JSON:
# V R Length P O U ID0 (hex), then, for the first page's content stream, its number,
# generation, its stored (encrypted) bytes and the bytes qpdf decrypts, in hex.
import json, subprocess, sys, re

path, password = sys.argv[1], sys.argv[2]
j = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--password=" + password, path],
                              capture_output=True, check=True).stdout)["qpdf"][1]
t = j["trailer"]["value"]
e = j["obj:" + t["/Encrypt"]]["value"]
h = lambda s: s[2:] if s.startswith("b:") else s[2:].encode().hex()
print(e["/V"], e["/R"], e.get("/Length", 0), e["/P"], h(e["/O"]), h(e["/U"]), h(t["/ID"][0]))
page = None
for k, v in j.items():
    if k.startswith("obj:") and isinstance(v.get("value"), dict) and v["value"].get("/Type") == "/Page":
        page = v["value"]
        break
ref = page["/Contents"]
num, gen = int(ref.split()[0]), int(ref.split()[1])
data = open(path, "rb").read()
m = re.search(rb"(?<![0-9])%d %d obj" % (num, gen), data)
length = j["obj:" + ref]["stream"]["dict"]["/Length"]
s = data.index(b"stream", m.end()) + 6
if data[s:s + 1] == b"\r": s += 1
if data[s:s + 1] == b"\n": s += 1
plain = subprocess.run(["qpdf", "--password=" + password, "--show-object=%d" % num, "--raw-stream-data", path],
                       capture_output=True, check=True).stdout
print(num, gen, data[s:s + length].hex(), plain.hex())
