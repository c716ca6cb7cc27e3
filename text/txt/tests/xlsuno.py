# Workbooks made through LibreOffice's UNO interface (soffice headless, a private profile in
# the output's folder), saved as "MS Excel 97"; run by /usr/bin/python3, which sees python3-uno.
#
#   xlsuno.py pagesetup OUT     one sheet "Setup": landscape A4, margins, centring, gridlines,
#                               the header "&LLeft&CPage &P of &N&RSheet &A", the footer
#                               "&RPrinted &D", row and column headings printed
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


def main():
    mode, out = sys.argv[1], sys.argv[-1]
    office = Office(os.path.dirname(os.path.abspath(out)))
    try:
        {'pagesetup': pagesetup}[mode](office, out)
    finally:
        office.close()


main()
