// The differential run against Node: every document json_differential writes, saved by
// VornikSaveJSON at indents 0 to 8, must be byte for byte what
// JSON.stringify(JSON.parse(text), null, indent) gives.
//
//   node json_differential.js PROGRAM [DOCUMENTS [SEED]]
'use strict';
const { execFileSync } = require('child_process');

const [program, ...rest] = process.argv.slice(2);
const out = execFileSync(program, rest, { maxBuffer: 1 << 30 });
const records = [];
for (let start = 0; start < out.length;) {
  const end = out.indexOf(0, start);
  records.push(out.subarray(start, end));
  start = end + 1;
}
if (records.length % 10 !== 0) throw new Error(`${records.length} records, not ten a document`);

let failures = 0;
const documents = records.length / 10;
for (let d = 0; d < documents; ++d) {
  const text = records[10 * d].toString('utf8');
  const value = JSON.parse(text);
  for (let indent = 0; indent <= 8; ++indent) {
    const expected = Buffer.from(JSON.stringify(value, null, indent), 'utf8');
    const got = records[10 * d + 1 + indent];
    if (!got.equals(expected)) {
      if (++failures <= 5) {
        // The bytes around the first that differs.
        let at = 0;
        while (at < got.length && at < expected.length && got[at] === expected[at]) ++at;
        const from = Math.max(0, at - 60);
        console.error(`document ${d} at indent ${indent}, byte ${at}: ${text.slice(0, 400)}`);
        console.error(`  Node:   ${JSON.stringify(expected.subarray(from, at + 60).toString('latin1'))}`);
        console.error(`  Vornik: ${JSON.stringify(got.subarray(from, at + 60).toString('latin1'))}`);
      }
    }
  }
}
console.log(`${documents} documents, ${failures} saves that differ from Node's`);
process.exit(failures ? 1 : 0);
