# Writes PDFs with annotations for the annotation tests: "kinds" (one annotation of each kind
# the import reads, a link and a hidden one; "indirect": the same with Annots by reference) or "appearances" (free text, widgets and a stamp
# drawn by their appearance streams). Usage: pdf_annots.py kinds|indirect|appearances OUT
import sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String

mode, out = sys.argv[1], sys.argv[2]
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(612, 792))
page = pdf.pages[0]
font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))


def annot(**entries):
    d = Dictionary(Type=Name.Annot, **entries)
    return pdf.make_indirect(d)


def form(bbox, content, matrix=None):
    s = pikepdf.Stream(pdf, content.encode())
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array(bbox)
    s.Resources = Dictionary(Font=Dictionary(Helv=font))
    if matrix:
        s.Matrix = Array(matrix)
    return pdf.make_indirect(s)


annots = []
if mode in ("kinds", "indirect"):
    popup = annot(Subtype=Name.Popup, Rect=Array([300, 650, 500, 750]), Open=False)
    text = annot(Subtype=Name.Text, Rect=Array([50, 700, 70, 720]), Contents=String("A sticky note"),
                 T=String("Reviewer"), M=String("D:20240315101500"), Name=Name.Comment, Popup=popup,
                 C=Array([1, 1, 0]))
    popup.Parent = text
    annots += [text, popup]
    annots.append(annot(Subtype=Name.FreeText, Rect=Array([50, 600, 250, 640]), Contents=String("Free text words"),
                        DA=String("/Helv 12 Tf 1 0 0 rg"), T=String("Writer")))
    square_popup = annot(Subtype=Name.Popup, Rect=Array([400, 500, 560, 580]))
    annots.append(annot(Subtype=Name.Line, Rect=Array([40, 540, 260, 580]), L=Array([50, 550, 250, 570]),
                        C=Array([0, 0, 1]), BS=Dictionary(W=3, S=Name.D), Contents=String("A line"),
                        T=String("Liner"), M=String("D:20231201")))
    annots.append(annot(Subtype=Name.Square, Rect=Array([50, 450, 150, 520]), C=Array([1, 0, 0]),
                        Contents=String("A square"), T=String("Boxer"), Popup=square_popup))
    annots.append(annot(Subtype=Name.Circle, Rect=Array([200, 450, 300, 520]), C=Array([0, 0.5, 0]),
                        Contents=String("A circle"), T=String("Rounder")))
    annots.append(annot(Subtype=Name.Highlight, Rect=Array([50, 380, 250, 420]), C=Array([1, 1, 0]),
                        QuadPoints=Array([50, 420, 250, 420, 50, 405, 250, 405, 50, 400, 150, 400, 50, 385, 150, 385]),
                        Contents=String("Two highlighted lines"), T=String("Marker")))
    annots.append(annot(Subtype=Name.Underline, Rect=Array([300, 380, 500, 420]), C=Array([0, 0, 1]),
                        QuadPoints=Array([300, 420, 500, 420, 300, 400, 500, 400]), Contents=String("Underlined"),
                        T=String("Marker")))
    annots.append(annot(Subtype=Name.StrikeOut, Rect=Array([300, 320, 500, 360]), C=Array([1, 0, 0]),
                        QuadPoints=Array([300, 360, 500, 360, 300, 336, 500, 336]), Contents=String("Struck out"),
                        T=String("Marker")))
    annots.append(annot(Subtype=Name.Ink, Rect=Array([50, 250, 250, 350]), C=Array([0, 0, 0]),
                        InkList=Array([Array([60, 260, 100, 340, 140, 260]), Array([160, 300, 240, 300])]),
                        Contents=String("Ink"), T=String("Drawer")))
    annots.append(annot(Subtype=Name.Stamp, Rect=Array([300, 200, 500, 280]), Name=Name.TopSecret,
                        Contents=String("Stamped"), T=String("Stamper")))
    annots.append(annot(Subtype=Name.Widget, Rect=Array([50, 150, 200, 180]), FT=Name.Tx, T=String("field")))
    annots.append(annot(Subtype=Name.Link, Rect=Array([300, 150, 400, 180]),
                        A=Dictionary(S=Name.URI, URI=String("http://example.invalid/"))))
    annots.append(annot(Subtype=Name.Square, Rect=Array([450, 100, 550, 180]), F=2, C=Array([0, 0, 0]),
                        Contents=String("Hidden")))
else:
    # Free text, an upright widget, a widget turned by MK R 90, a stamp, and a page rotated
    # by nothing: each appearance fills part of its box with shapes and a word.
    ft = form([0, 0, 200, 40], "0 0 1 RG 2 w 1 1 198 38 re S 0 0 1 rg BT /Helv 14 Tf 6 12 Td (Free text) Tj ET")
    annots.append(annot(Subtype=Name.FreeText, Rect=Array([50, 650, 250, 690]), Contents=String("Free text"),
                        DA=String("/Helv 14 Tf 0 0 1 rg"), AP=Dictionary(N=ft)))
    on = form([0, 0, 150, 30], "0 g 0 0 150 30 re f 1 g 10 8 40 14 re f")
    off = form([0, 0, 150, 30], "0 g 0 0 20 30 re f")
    annots.append(annot(Subtype=Name.Widget, Rect=Array([50, 550, 200, 580]), FT=Name.Btn, AS=Name.On,
                        AP=Dictionary(N=Dictionary(On=on, Off=off))))
    # A box twice the Rect: drawn at half size.
    big = form([0, 0, 300, 60], "0 g 0 0 300 60 re f 1 g 20 20 60 20 re f")
    annots.append(annot(Subtype=Name.Widget, Rect=Array([300, 550, 450, 580]), FT=Name.Tx, AP=Dictionary(N=big)))
    turned = form([0, 0, 80, 30], "0 g 0 0 80 30 re f 1 g 5 5 20 20 re f", [0, 1, -1, 0, 30, 0])
    annots.append(annot(Subtype=Name.Widget, Rect=Array([50, 380, 80, 460]), FT=Name.Tx, MK=Dictionary(R=90),
                        AP=Dictionary(N=turned)))
    stamp = form([0, 0, 200, 80], "1 0 0 rg 0 0 200 80 re f 1 g 30 30 140 20 re f")
    annots.append(annot(Subtype=Name.Stamp, Rect=Array([300, 300, 500, 380]), Name=Name.TopSecret,
                        AP=Dictionary(N=stamp)))
page.Annots = pdf.make_indirect(Array(annots)) if mode == "indirect" else Array(annots)
pdf.save(out)
