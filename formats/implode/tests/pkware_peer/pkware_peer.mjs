// The test peer: node-pkware's implode and explode over files, run where it was installed.
// node pkware_peer.mjs implode ascii|binary small|medium|large FILE... -> FILE.imp
// node pkware_peer.mjs explode FILE... -> FILE.exp (none for a stream the peer refuses)
import { readFileSync, writeFileSync } from 'node:fs';
import { implode, explode } from 'node-pkware/simple';

const [verb, ...rest] = process.argv.slice(2);
if (verb === 'implode') {
  const [type, dict, ...files] = rest;
  for (const f of files) {
    const data = readFileSync(f);
    const input = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    writeFileSync(f + '.imp', Buffer.from(implode(input, type, dict)));
  }
} else if (verb === 'explode') {
  for (const f of rest) {
    const data = readFileSync(f);
    const input = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    try {
      writeFileSync(f + '.exp', Buffer.from(explode(input)));
    } catch (e) {
      process.stderr.write(f + ': ' + e.name + '\n');
    }
  }
} else {
  process.exit(2);
}
