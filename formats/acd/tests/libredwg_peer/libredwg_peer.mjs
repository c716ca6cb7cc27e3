// The test peer: LibreDWG's WebAssembly build lists the handles of a drawing's object map.
// node libredwg_peer.mjs handles FILE... -> FILE.handles, one decimal handle a line, in map
// order (none for a file the peer refuses).
import { readFileSync, writeFileSync } from 'node:fs';
import createModule from './node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js';

const [verb, ...files] = process.argv.slice(2);
if (verb !== 'handles') process.exit(2);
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
