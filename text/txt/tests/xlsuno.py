# Workbooks made through LibreOffice's UNO interface (soffice headless, a private profile in
# the output's folder), saved as "MS Excel 97"; run by /usr/bin/python3, which sees python3-uno.
# Several MODE OUT pairs make their workbooks in one start, in the first output's folder.
#
#   xlsuno.py pagesetup OUT     one sheet "Setup": landscape A4, margins, centring, gridlines,
#                               the header "&LLeft&CPage &P of &N&RSheet &A", the footer
#                               "&RPrinted &D", row and column headings printed
#   xlsuno.py shapes OUT        one sheet "Shapes": a line, a rectangle, an ellipse, a group of
#                               two rectangles, a text box of two font runs and a picture (a
#                               PNG made here); prints each shape's kind and its rectangle in
#                               1/100 mm, a line each
#   xlsuno.py charts OUT        one sheet "Data": categories in A2:A5, three series in B1:D5,
#                               and one chart of each kind over them (column, bar, line, area,
#                               pie, doughnut, scatter, radar); prints the cells as LibreOffice
#                               holds them, "row column value" a line each
#   xlsuno.py drawings OUT      the benchmark's workbook: 50 sheets of data, each with 40
#                               shapes (rectangles, ellipses, lines, text boxes, pictures) and
#                               4 charts: 2,000 shapes and 200 charts
#   xlsuno.py onecolumn OUT     the charts workbook's data with its column chart alone (onebar,
#                               oneline, onepie, onescatter, oneradar, ...: that chart alone)
#   xlsuno.py barescatter OUT   that chart alone without its legend (bareradar, baredoughnut,
#                               ...); the scatter's series without lines, markers only, the
#                               radar's as hairlines without symbols
#   xlsuno.py drawncolumn OUT   the drawing workbook's first sheet of data (twenty categories
#                               of three series) with its column chart alone, no legend
#                               (drawnbar, drawnline, drawnarea)
#   xlsuno.py chartbook OUT     the chart benchmark's workbook: the drawing workbook's 50 sheets
#                               of data and 200 charts, without its shapes
#   xlsuno.py checkboxes OUT    one sheet "Boxes": a checked form check box "Yes" and an
#                               unchecked one "No"
#   xlsuno.py overflow OUT      one sheet "Overflow": texts wider than their columns, left-aligned
#                               with empty cells to their right and with a text beside, right-
#                               aligned and centred with empty cells on both sides
#   xlsuno.py report BOOK       what LibreOffice reads of an existing workbook: "sheet NAME
#                               VISIBLE" for each sheet, "cell SHEET ROW COLUMN TEXT" for each
#                               cell holding text, and for each such cell with a font other
#                               than the default "style SHEET ROW COLUMN" and the font, the
#                               alignment, the rotation, the borders and the fill
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


class Office:
    def __init__(self, folder):
        self.pipe = 'vxuno%d' % os.getpid()
        profile = 'file://' + os.path.abspath(os.path.join(folder, 'uno-profile'))
        self.proc = subprocess.Popen(['soffice', '-env:UserInstallation=' + profile, '--headless', '--invisible',
                                      '--norestore', '--nologo', '--accept=pipe,name=%s;urp;' % self.pipe],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        for _ in range(600):
            try:
                ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % self.pipe)
                break
            except Exception:
                if self.proc.poll() is not None:
                    raise SystemExit('soffice ended')
                time.sleep(0.1)
        else:
            raise SystemExit('soffice did not answer')
        self.ctx, self.smgr = ctx, ctx.ServiceManager
        self.desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)

    def new_sheet(self):
        return self.desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0, (prop('Hidden', True),))

    def save(self, doc, out):
        url = 'file://' + os.path.abspath(out)
        doc.storeToURL(url, (prop('FilterName', 'MS Excel 97'),))
        doc.close(True)

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def pagesetup(office, out):
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = 'Setup'
    for r in range(12):
        for c in range(4):
            sheet.getCellByPosition(c, r).setValue(r * 10 + c)
    style = doc.StyleFamilies.getByName('PageStyles').getByName(sheet.PageStyle)
    style.IsLandscape = True
    style.Width, style.Height = 29700, 21000
    style.LeftMargin, style.RightMargin, style.TopMargin, style.BottomMargin = 1500, 2000, 3000, 2500
    style.CenterHorizontally = True
    style.CenterVertically = True
    style.PrintGrid = True
    style.PrintHeaders = True
    style.HeaderIsOn = True
    style.FooterIsOn = True
    h = style.RightPageHeaderContent
    h.LeftText.setString('Left')
    h.CenterText.setString('')
    ct = h.CenterText
    cur = ct.createTextCursor()
    ct.insertString(cur, 'Page ', False)
    f = doc.createInstance('com.sun.star.text.TextField.PageNumber')
    ct.insertTextContent(cur, f, False)
    ct.insertString(cur, ' of ', False)
    f = doc.createInstance('com.sun.star.text.TextField.PageCount')
    ct.insertTextContent(cur, f, False)
    rt = h.RightText
    rt.setString('')
    cur = rt.createTextCursor()
    rt.insertString(cur, 'Sheet ', False)
    f = doc.createInstance('com.sun.star.text.TextField.SheetName')
    rt.insertTextContent(cur, f, False)
    style.RightPageHeaderContent = h
    ft = style.RightPageFooterContent
    ft.LeftText.setString('')
    ft.CenterText.setString('')
    rt = ft.RightText
    rt.setString('')
    cur = rt.createTextCursor()
    rt.insertString(cur, 'Printed ', False)
    f = doc.createInstance('com.sun.star.text.TextField.DateTime')
    f.IsDate = True
    rt.insertTextContent(cur, f, False)
    style.RightPageFooterContent = ft
    office.save(doc, out)


def png(path, w, h):
    import struct
    import zlib
    raw = b''.join(b'\0' + b''.join(bytes((x * 255 // w, y * 255 // h, 128)) for x in range(w)) for y in range(h))

    def chunk(t, b):
        return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)


def shapes(office, out):
    from com.sun.star.awt import Point, Size
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = 'Shapes'
    sheet.getCellByPosition(0, 0).setString('Shapes below')
    page = sheet.DrawPage

    def add(kind, x, y, w, h):
        s = doc.createInstance('com.sun.star.drawing.' + kind)
        page.add(s)
        s.Position = Point(x, y)
        s.Size = Size(w, h)
        return s
    add('LineShape', 1000, 2000, 4000, 1500)
    add('RectangleShape', 6000, 1500, 3000, 2000)
    add('EllipseShape', 10000, 1200, 3500, 2500)
    a = add('RectangleShape', 1000, 6000, 2000, 1500)
    b = add('RectangleShape', 3500, 7000, 2500, 1800)
    group = office.smgr.createInstanceWithContext('com.sun.star.drawing.ShapeCollection', office.ctx)
    group.add(a)
    group.add(b)
    page.group(group)
    t = add('TextShape', 8000, 6000, 5000, 2000)
    text = t.getText()
    cur = text.createTextCursor()
    text.insertString(cur, 'Plain words ', False)
    cur.CharWeight = 150.0
    text.insertString(cur, 'bold words', False)
    png(os.path.join(os.path.dirname(os.path.abspath(out)), 'pic.png'), 40, 30)
    g = doc.createInstance('com.sun.star.drawing.GraphicObjectShape')
    page.add(g)
    gp = office.smgr.createInstanceWithContext('com.sun.star.graphic.GraphicProvider', office.ctx)
    url = 'file://' + os.path.join(os.path.dirname(os.path.abspath(out)), 'pic.png')
    g.Graphic = gp.queryGraphic((prop('URL', url),))
    g.Position = Point(14500, 5000)
    g.Size = Size(4000, 3000)
    for i in range(page.Count):
        s = page.getByIndex(i)
        print(s.ShapeType.split('.')[-1], s.Position.X, s.Position.Y, s.Size.Width, s.Size.Height)
    office.save(doc, out)


def drawings(office, out, with_shapes=True):
    from com.sun.star.awt import Point, Rectangle, Size
    doc = office.new_sheet()
    folder = os.path.dirname(os.path.abspath(out))
    png(os.path.join(folder, 'pic.png'), 40, 30)
    gp = office.smgr.createInstanceWithContext('com.sun.star.graphic.GraphicProvider', office.ctx)
    graphic = gp.queryGraphic((prop('URL', 'file://' + os.path.join(folder, 'pic.png')),))
    sheets = doc.Sheets
    while sheets.getCount() < 50:
        sheets.insertNewByName('Sheet%d' % (sheets.getCount() + 1), sheets.getCount())
    kinds = ['RectangleShape', 'EllipseShape', 'LineShape', 'TextShape', 'GraphicObjectShape']
    for n in range(50):
        sheet = sheets.getByIndex(n)
        area = drawing_data(sheet, n)
        page = sheet.DrawPage
        for i in range(40 if with_shapes else 0):
            kind = kinds[i % 5]
            s = doc.createInstance('com.sun.star.drawing.' + kind)
            page.add(s)
            s.Position = Point(9000 + (i % 8) * 2500, 500 + (i // 8) * 2500)
            s.Size = Size(2000, 1800)
            if kind == 'TextShape':
                s.setString('Box %d on sheet %d' % (i, n))
            elif kind == 'GraphicObjectShape':
                s.Graphic = graphic
        for i, (name, kind, _) in enumerate(CHARTS[:4]):
            sheet.Charts.addNewByName('c%d_%d' % (n, i), Rectangle(9000 + (i % 2) * 9000, 14000 + (i // 2) * 6000, 8000, 5000), (area,), True, True)
            chart = sheet.Charts.getByName('c%d_%d' % (n, i)).EmbeddedObject
            chart.setDiagram(chart.createInstance('com.sun.star.chart.' + kind))
    office.save(doc, out)


def drawing_data(sheet, n):
    """A drawing workbook sheet's data: categories Q1 to Q20 in A2:A21, series A, B, C beside
    them; answers the range the charts draw."""
    from com.sun.star.table import CellRangeAddress
    data = tuple((('Q%d' % r),) + tuple(float(r * 10 + c) for c in range(3)) for r in range(1, 21))
    sheet.getCellRangeByPosition(0, 1, 3, 20).setDataArray(data)
    sheet.getCellRangeByPosition(1, 0, 3, 0).setDataArray((('A', 'B', 'C'),))
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = n, 0, 0, 3, 20
    return area


def drawn(office, out, only):
    """The drawing workbook's first sheet of data with one of its charts alone, its legend off."""
    from com.sun.star.awt import Rectangle
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    area = drawing_data(sheet, 0)
    kind = next(k for name, k, _ in CHARTS if name == only)
    sheet.Charts.addNewByName(only, Rectangle(1000, 12000, 8000, 5000), (area,), True, True)
    chart = sheet.Charts.getByName(only).EmbeddedObject
    chart.setDiagram(chart.createInstance('com.sun.star.chart.' + kind))
    if only == 'bar':
        chart.Diagram.Vertical = True
    chart.HasLegend = False
    office.save(doc, out)


def chartbook(office, out):
    drawings(office, out, with_shapes=False)


def checkboxes(office, out):
    from com.sun.star.awt import Point, Size
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = 'Boxes'
    page = sheet.DrawPage
    for i, (label, state) in enumerate((('Yes', 1), ('No', 0))):
        model = doc.createInstance('com.sun.star.form.component.CheckBox')
        model.Label, model.State, model.Name = label, state, 'Box%d' % i
        shape = doc.createInstance('com.sun.star.drawing.ControlShape')
        shape.Position = Point(1000, 1000 + 1500 * i)
        shape.Size = Size(3000, 600)
        shape.Control = model
        page.add(shape)
    office.save(doc, out)


def overflow(office, out):
    from com.sun.star.table.CellHoriJustify import LEFT, CENTER, RIGHT
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = 'Overflow'
    cell = sheet.getCellByPosition
    cell(0, 0).setString('Runs on over empty cells')
    cell(0, 1).setString('Stopped by its neighbour')
    cell(1, 1).setString('B2')
    cell(3, 2).setString('Runs back to the left')
    cell(3, 2).HoriJustify = RIGHT
    cell(3, 3).setString('Centred over both sides')
    cell(3, 3).HoriJustify = CENTER
    cell(0, 4).setString('Left aligned words')
    cell(0, 4).HoriJustify = LEFT
    cell(6, 5).setString('End')
    office.save(doc, out)


CHARTS = [('column', 'BarDiagram', False), ('bar', 'BarDiagram', True), ('line', 'LineDiagram', False),
          ('area', 'AreaDiagram', False), ('pie', 'PieDiagram', False), ('doughnut', 'DonutDiagram', False),
          ('scatter', 'XYDiagram', False), ('radar', 'NetDiagram', False)]


def charts(office, out, only=None, bare=False):
    from com.sun.star.awt import Rectangle
    from com.sun.star.table import CellRangeAddress
    doc = office.new_sheet()
    sheet = doc.Sheets.getByIndex(0)
    sheet.Name = 'Data'
    names = ['Alpha', 'Beta', 'Gamma']
    for c, n in enumerate(names):
        sheet.getCellByPosition(c + 1, 0).setString(n)
    for r in range(4):
        sheet.getCellByPosition(0, r + 1).setString('Q%d' % (r + 1))
        for c in range(3):
            sheet.getCellByPosition(c + 1, r + 1).setValue((r + 1) * 10 + c * 3 + 0.5)
    for r in range(5):
        for c in range(4):
            cell = sheet.getCellByPosition(c, r)
            print(r, c, cell.getString() if cell.getType().value == 'TEXT' else repr(cell.getValue()))
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = 0, 0, 0, 3, 4
    tables = sheet.Charts
    for i, (name, kind, horizontal) in enumerate(CHARTS):
        if only and name != only:
            continue
        # A chart alone stands below the data, on the first page.
        at = 0 if only else i
        rect = Rectangle(1000 + (at % 2) * 9000, 4000 + (at // 2) * 6000, 8000, 5000)
        tables.addNewByName(name, rect, (area,), True, True)
        chart = tables.getByName(name).EmbeddedObject
        chart.setDiagram(chart.createInstance('com.sun.star.chart.' + kind))
        if horizontal:
            chart.Diagram.Vertical = True
        if bare:
            chart.HasLegend = False
            if kind == 'XYDiagram':
                chart.Diagram.Lines = False
            if kind == 'NetDiagram':
                chart.Diagram.SymbolType = -3  # none
                for k in range(len(names)):
                    chart.Diagram.getDataRowProperties(k).LineWidth = 0
    office.save(doc, out)


def report(office, book):
    doc = office.desktop.loadComponentFromURL('file://' + os.path.abspath(book), '_blank', 0, (prop('Hidden', True),))
    try:
        sheets = doc.Sheets
        for i in range(sheets.Count):
            sheet = sheets.getByIndex(i)
            print('sheet', sheet.Name, int(sheet.IsVisible))
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            rows, columns = cursor.RangeAddress.EndRow + 1, cursor.RangeAddress.EndColumn + 1
            for r in range(rows):
                for c in range(columns):
                    cell = sheet.getCellByPosition(c, r)
                    if not cell.String:
                        continue
                    print('cell', sheet.Name, r, c, cell.String)
                    if cell.CharFontName == 'Liberation Sans':
                        continue
                    borders = [int(getattr(cell, side).OuterLineWidth) for side in
                               ('LeftBorder', 'RightBorder', 'TopBorder', 'BottomBorder')]
                    print('style', sheet.Name, r, c)
                    print('font', cell.CharFontName)
                    print('size', round(cell.CharHeight * 20))
                    print('bold', int(cell.CharWeight >= 150))
                    print('italic', int(cell.CharPosture.value == 'ITALIC'))
                    print('colour %06x' % (cell.CharColor & 0xFFFFFF))
                    print('horizontal', cell.HoriJustify.value)
                    print('vertical', int(cell.VertJustify))
                    print('rotation', cell.RotateAngle)
                    print('borders', *borders)
                    print('fill %06x' % (cell.CellBackColor & 0xFFFFFF), int(cell.IsCellBackgroundTransparent))
    finally:
        doc.close(True)


def main():
    # MODE OUT pairs, every workbook made by one start of soffice (its start is the dearest part).
    pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
    if not pairs or len(sys.argv) % 2 == 0:
        raise SystemExit('usage: xlsuno.py MODE OUT [MODE OUT ...]')
    office = Office(os.path.dirname(os.path.abspath(pairs[0][1])))
    try:
        modes = {'pagesetup': pagesetup, 'shapes': shapes, 'checkboxes': checkboxes, 'overflow': overflow,
                 'charts': charts, 'drawings': drawings,
         'chartbook': chartbook, 'report': report}
        modes.update({'one' + name: (lambda o, f, n=name: charts(o, f, n)) for name, _, _ in CHARTS})
        modes.update({'bare' + name: (lambda o, f, n=name: charts(o, f, n, True)) for name, _, _ in CHARTS})
        modes.update({'drawn' + name: (lambda o, f, n=name: drawn(o, f, n)) for name, _, _ in CHARTS[:4]})
        for mode, out in pairs:
            modes[mode](office, out)
    finally:
        office.close()


main()
