# What the CID-keyed CFF peer scripts share: a name-keyed CFF program made CID-keyed.
from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict


def make_cid_keyed(cff, glyph_count):
    """Turns the name-keyed CFF program `cff` (fontTools' CFFFontSet) of `glyph_count` glyphs
    into a CID-keyed one of ROS Adobe-Identity-0 with one Font DICT holding its Private DICT."""
    top = cff.topDictIndex[0]
    fd = FontDict()
    fd.Private = top.Private
    fds = FDArrayIndex()
    fds.append(fd)
    top.ROS = ('Adobe', 'Identity', 0)
    top.FDArray = fds
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * glyph_count
    top.CIDCount = 200
    top.rawDict.pop('Private', None)
    return top
