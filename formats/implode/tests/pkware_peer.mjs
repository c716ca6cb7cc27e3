// The test peer: node-pkware's implode and explode over files, run where it was installed.
// node pkware_peer.mjs implode ascii|binary small|medium|large FILE... -> FILE.imp
// node pkware_peer.mjs explode FILE... -> FILE.exp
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
    writeFileSync(f + '.exp', Buffer.from(explode(input)));
  }
} else {
  process.exit(2);
}
