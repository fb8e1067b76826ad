// The ordinary JSON documents loaded and saved from Node.js: through the shipped
// library with koffi (VornikLoadJSON of the text, VornikSaveJSON of the loaded node
// with no whitespace), beside JSON.parse and JSON.stringify.
//
//   node bench/json_hosts.js LIBRARY DOCUMENTS_DIR
//
// (DOCUMENTS_DIR as vornik_json_documents writes it; koffi from tools/node, where
// scripts/setup.sh installs it). Prints a line per figure, `node <library> <load|save>
// <document> <ns per JSON value>`, the best of the runs. A load takes the document as a
// JavaScript string (koffi encodes it to UTF-8 for the call), a save gives one (koffi
// decodes the library's text); a loaded tree is freed (VornikFree) untimed.
'use strict';
const fs = require('fs');
const path = require('path');
const koffi = require(path.join(__dirname, '..', 'tools', 'node', 'node_modules', 'koffi'));

const RUNS_NS = 500e6, LEAST_RUNS = 5;

// The lowest time of work() over at least LEAST_RUNS runs and RUNS_NS; after(result)
// runs untimed after each.
function bestNs(work, after) {
  let best = Infinity;
  const start = process.hrtime.bigint();
  for (let runs = 0; runs < LEAST_RUNS || Number(process.hrtime.bigint() - start) < RUNS_NS; ++runs) {
    const t0 = process.hrtime.bigint();
    const result = work();
    const elapsed = Number(process.hrtime.bigint() - t0);
    if (after) after(result);
    best = Math.min(best, elapsed);
  }
  return best;
}

const [library, folder] = process.argv.slice(2);
const lib = koffi.load(library);
const loadJSON = lib.func('double VornikLoadJSON(double parent, const char* text, double flags)');
const free = lib.func('double VornikFree(double node)');
let saveJSON = null;
try {
  saveJSON = lib.func('const char* VornikSaveJSON(double node, double indent)');
} catch (e) {
  console.error('json_hosts.js: the library has no VornikSaveJSON: its saves are left out');
}

for (const line of fs.readFileSync(path.join(folder, 'documents.txt'), 'utf8').trim().split('\n')) {
  const [name, count] = line.split(' ');
  const values = Number(count);
  const text = fs.readFileSync(path.join(folder, name + '.json'), 'utf8');
  const out = (hostLib, work, ns) => console.log(`node ${hostLib} ${work} ${name} ${(ns / values).toFixed(2)}`);
  const load = () => {
    const node = loadJSON(0, text, 0);
    if (node === 0) throw new Error(`VornikLoadJSON refused ${name}`);
    return node;
  };
  out('vornik', 'load', bestNs(load, () => free(0)));
  if (saveJSON) {
    const node = load();
    const saved = saveJSON(node, 0);
    if (saved === null) throw new Error(`VornikSaveJSON refused ${name}`);
    if (JSON.stringify(JSON.parse(saved)) !== JSON.stringify(JSON.parse(text)))
      throw new Error(`VornikSaveJSON of ${name} reads back as other values`);
    out('vornik', 'save', bestNs(() => saveJSON(node, 0)));
    free(0);
  }
  out('JSON', 'load', bestNs(() => JSON.parse(text)));
  const value = JSON.parse(text);
  out('JSON', 'save', bestNs(() => JSON.stringify(value)));
}
