# A drawing of lines, a circle, a closed polyline and two TEXT entities, written by ezdxf;
# prints the entity count and each TEXT entity's text, one a line.
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
for i in range(5):
    msp.add_line((0, i * 10), (100, i * 10 + 5))
msp.add_circle((50, 50), 20)
msp.add_lwpolyline([(0, 0), (30, 0), (30, 30), (0, 30)], close=True)
msp.add_text('HELLO WORLD', dxfattribs={'height': 5}).set_placement((10, 80))
msp.add_text('SECOND LINE', dxfattribs={'height': 5}).set_placement((10, 90))
doc.saveas(sys.argv[1])
print(len(msp))
for e in msp.query('TEXT'):
    print(e.dxf.text)
