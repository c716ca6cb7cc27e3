// The test peer: LibreDWG's WebAssembly build.
//   node libredwg_peer.mjs handles FILE...  -> FILE.handles, one decimal handle a line of the
//                                              object map, in map order
//   node libredwg_peer.mjs tables FILE...   -> FILE.tables, a line a table record: L name colour
//                                              linetype, T name count: dashes, S name font|bigfont,
//                                              D name DIMSCALE DIMASZ DIMTXT DIMEXO DIMGAP (tabs
//                                              between kind, name and value)
//   node libredwg_peer.mjs blocks FILE...   -> FILE.blocks, a line a block record: its name and
//                                              hexadecimal handle (a tab between)
//   node libredwg_peer.mjs filters FILE...  -> FILE.filters, a line a spatial filter: its
//                                              boundary points (x y each, spaces between)
//   node libredwg_peer.mjs entities FILE... -> FILE.entities, a line an entity of the drawing's
//                                              spaces: its type and hexadecimal handle
//   node libredwg_peer.mjs linetypes FILE... -> FILE.linetypes, a line an entity: its hexadecimal
//                                              handle and line type (BYLAYER, BYBLOCK,
//                                              Continuous by its flags, else its name)
//   node libredwg_peer.mjs table FILE...    -> FILE.table, three lines a table: rows, columns,
//                                              insertion x y, direction x y; the column widths;
//                                              the row heights
//   node libredwg_peer.mjs viewports FILE... -> FILE.viewports, a line a paper-space viewport:
//                                              its hexadecimal handle, centre x y, width, height,
//                                              view centre x y and view height (spaces between)
//   node libredwg_peer.mjs dxf FILE...      -> FILE.dxf, the drawing as dwg_write_dxf writes it
//                                              (a file it refuses gets none)
//   node libredwg_peer.mjs header FILE...   -> FILE.header, a line a variable: EXTMIN, EXTMAX,
//                                              LIMMIN, LIMMAX, INSBASE (x y z, z 0 for a 2D
//                                              point) and TILEMODE
//   node libredwg_peer.mjs time FILE        -> the seconds dwg_read_data and convert take on
//                                              stdout (the file read into memory first)
// A file the peer refuses gives none.
import { readFileSync, writeFileSync } from 'node:fs';
import v8 from 'node:v8';
import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';
import { LibreDwg, Dwg_File_Type } from './node_modules/@mlightcad/libredwg-web/dist/libredwg-web.js';

const [verb, ...files] = process.argv.slice(2);

// Each file read and converted, handed to fn; a file the peer refuses is reported and passed.
async function eachDrawing(fn) {
  const lib = await LibreDwg.create('./node_modules/@mlightcad/libredwg-web/wasm/');
  for (const f of files) {
    const data = lib.dwg_read_data(new Uint8Array(readFileSync(f)).buffer, Dwg_File_Type.DWG);
    if (!data) {
      process.stderr.write(f + ': refused\n');
      continue;
    }
    fn(f, lib.convert(data));
    lib.dwg_free(data);
  }
}
if (verb === 'handles') {
  const lib = await createModule();
  for (const f of files) {
    const name = 'peer.dwg';
    lib.FS.writeFile(name, new Uint8Array(readFileSync(f)));
    const result = lib.dwg_read_file(name);
    lib.FS.unlink(name);
    // Errors below 128 are warnings: the map was read.
    if (!result || !result.data || result.error >= 128) {
      process.stderr.write(f + ': ' + (result ? result.error : 'no result') + '\n');
      continue;
    }
    const n = lib.dwg_get_num_objects(result.data);
    const out = [];
    for (let i = 0; i < n; ++i) {
      const obj = lib.dwg_get_object(result.data, i);
      if (obj) out.push(lib.dwg_obj_get_handle_value(obj).toString());
    }
    writeFileSync(f + '.handles', out.join('\n') + (out.length ? '\n' : ''));
    lib.dwg_free(result.data);
  }
} else if (verb === 'tables') {
  const n = (v) => Number(Number(v).toPrecision(9)).toString();
  await eachDrawing((f, db) => {
    const out = [];
    for (const l of db.tables.LAYER.entries)
      out.push(`L\t${l.name}\t${(l.off ? -1 : 1) * Math.abs(l.colorIndex)} ${(l.lineType || '').toLowerCase()}`);
    for (const t of db.tables.LTYPE.entries) {
      const dashes = (t.pattern || []).slice(0, 15).map((e) => ' ' + n(e.elementLength)).join('');
      out.push(`T\t${t.name.toLowerCase()}\t${Math.min((t.pattern || []).length, 15)}:${dashes}`);
    }
    for (const s of db.tables.STYLE.entries)
      out.push(`S\t${s.name}\t${(s.font || '').toLowerCase()}|${(s.bigFont || '').toLowerCase()}`);
    for (const d of db.tables.DIMSTYLE.entries)
      out.push(`D\t${d.name}\t${[d.DIMSCALE, d.DIMASZ, d.DIMTXT, d.DIMEXO, d.DIMGAP].map(n).join(' ')}`);
    writeFileSync(f + '.tables', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'blocks') {
  await eachDrawing((f, db) => {
    const out = db.tables.BLOCK_RECORD.entries.map((b) => `${b.name}\t${String(b.handle).toUpperCase()}`);
    writeFileSync(f + '.blocks', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'filters') {
  await eachDrawing((f, db) => {
    const out = (db.objects.SPATIAL_FILTER || []).map((o) => (o.vertices || []).map((v) => `${v.x} ${v.y}`).join(' '));
    writeFileSync(f + '.filters', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'entities') {
  await eachDrawing((f, db) => {
    const out = [];
    for (const e of db.entities) out.push(`${e.type}\t${String(e.handle).toUpperCase()}`);
    writeFileSync(f + '.entities', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'linetypes') {
  // The converter names only referenced line types: the entity's flags give the others.
  const lib = await LibreDwg.create('./node_modules/@mlightcad/libredwg-web/wasm/');
  const byFlags = ['BYLAYER', 'BYBLOCK', 'Continuous'];
  for (const f of files) {
    const data = lib.dwg_read_data(new Uint8Array(readFileSync(f)).buffer, Dwg_File_Type.DWG);
    if (!data) {
      process.stderr.write(f + ': refused\n');
      continue;
    }
    const out = [];
    for (const e of lib.convert(data).entities) {
      const obj = lib.dwg_resolve_handle(data, BigInt('0x' + String(e.handle)));
      const flags = obj ? lib.dwg_dynapi_common_value(lib.dwg_object_to_entity_tio(obj), 'ltype_flags') : null;
      const name = flags && flags.success && flags.data < 3 ? byFlags[flags.data] : e.lineType;
      out.push(`${String(e.handle).toUpperCase()}\t${name}`);
    }
    writeFileSync(f + '.linetypes', out.join('\n') + (out.length ? '\n' : ''));
    lib.dwg_free(data);
  }
} else if (verb === 'table') {
  await eachDrawing((f, db) => {
    const out = [];
    for (const e of db.entities) {
      if (e.type !== 'ACAD_TABLE') continue;
      out.push(`${e.rowCount} ${e.columnCount} ${e.startPoint.x} ${e.startPoint.y} ${e.directionVector.x} ${e.directionVector.y}`);
      out.push(e.columnWidthArr.join(' '), e.rowHeightArr.join(' '));
    }
    writeFileSync(f + '.table', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'viewports') {
  await eachDrawing((f, db) => {
    const out = [];
    for (const e of db.entities) {
      if (e.type !== 'VIEWPORT') continue;
      const c = e.viewportCenter, v = e.displayCenter;
      out.push([String(e.handle).toUpperCase(), c.x, c.y, e.width, e.height, v.x, v.y, e.viewHeight].join(' '));
    }
    writeFileSync(f + '.viewports', out.join('\n') + (out.length ? '\n' : ''));
  });
} else if (verb === 'dxf') {
  // The DXF writer's code is compiled by V8's baseline compiler alone: optimising it took seven
  // seconds of processor a run (the exit waits for it) against a fifth of a second of writing.
  v8.setFlagsFromString('--liftoff-only');
  const lib = await createModule();
  for (const f of files) {
    lib.FS.writeFile('peer.dwg', new Uint8Array(readFileSync(f)));
    const result = lib.dwg_write_dxf('peer.dwg', 'peer.dxf');
    lib.FS.unlink('peer.dwg');
    if (result !== 0) {
      process.stderr.write(f + ': ' + result + '\n');
      continue;
    }
    writeFileSync(f + '.dxf', lib.FS.readFile('peer.dxf'));
    lib.FS.unlink('peer.dxf');
  }
} else if (verb === 'header') {
  await eachDrawing((f, db) => {
    const h = db.header || {};
    const out = [];
    for (const name of ['EXTMIN', 'EXTMAX', 'LIMMIN', 'LIMMAX', 'INSBASE']) {
      const p = h[name] || {};
      out.push(`${name} ${p.x ?? 0} ${p.y ?? 0} ${p.z ?? 0}`);
    }
    out.push(`TILEMODE ${h.TILEMODE ?? 1}`);
    writeFileSync(f + '.header', out.join('\n') + '\n');
  });
} else if (verb === 'time') {
  const lib = await LibreDwg.create('./node_modules/@mlightcad/libredwg-web/wasm/');
  const bytes = new Uint8Array(readFileSync(files[0])).buffer;
  const start = process.hrtime.bigint();
  const data = lib.dwg_read_data(bytes, Dwg_File_Type.DWG);
  const db = data ? lib.convert(data) : null;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (!db) process.exit(1);
  process.stdout.write(`${seconds} ${db.entities.length}\n`);
  lib.dwg_free(data);
} else {
  process.exit(2);
}
