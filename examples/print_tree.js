// A Node.js host: declares the Vornik functions through koffi (npm install koffi),
// builds a little tree, moves and removes a node, and prints the tree and the text
// VornikSave makes of it, as print_tree.c does.
//
// Usage: node print_tree.js PATH-TO-LIBRARY   (libvornik.so on Linux, Vornik.dll on
//        Windows)
// koffi must be where require finds it: npm install koffi in the folder you run from
// (or above it). In the Vornik checkout, after ./build.sh, from its top folder:
//   NODE_PATH=tools/node/node_modules node examples/print_tree.js dist/linux-x86_64/libvornik.so
//
// DECLARATIONS is include/vornik.cdef as it ships: all the declarations of
// vornik.h without its preprocessor lines. koffi reads each line as a prototype;
// its default convention is cdecl, the library's on 32-bit Windows.
'use strict';
const koffi = require('koffi');

const DECLARATIONS = `
double VornikCaptureChild(double new_parent, double child);
double VornikChilds(double node);
double VornikCreate(double parent);
double VornikDestroy(double node);
double VornikFree(double node);
double VornikGetChild(double node, double index);
double VornikGetParent(double node);
double VornikGetReal(double node);
const char* VornikGetString(double node);
double VornikGetType(double node);
double VornikSetReal(double node, double value);
double VornikSetString(double node, const char* text);
double VornikCaptureChildAt(double new_parent, double child, double index);
double VornikCopyNode(double node, double new_parent);
double VornikGetIndex(double node);
double VornikGetNext(double node);
double VornikGetPrevious(double node);
double VornikGetVersion(void);
double VornikInsertChild(double parent, double index);
double VornikLoad(double parent, const char* text);
const char* VornikSave(double node);
double VornikFindChild(double parent, const char* text, double from);
const char* VornikGetError(void);
double VornikSortChildren(double parent, double order, double by);
double VornikSetKind(double node, double kind);
double VornikFindPath(double from, const char* path);
double VornikGetRoot(void);
double VornikSetZeroIsRoot(double yes);
double VornikLoadJSON(double parent, const char* text, double flags);
const char* VornikSaveJSON(double node, double indent);
`;

const REAL = 1, TEXT = 2, TRUE = 5; // kinds VornikGetType answers
// The kinds 3 to 7 carry no value: each is printed as its literal.
const LITERALS = { 3: 'null', 4: 'false', 5: 'true', 6: '[]', 7: '{}' };

if (process.argv.length !== 3) {
  console.error('usage: node print_tree.js LIBRARY');
  process.exit(2);
}
const library = koffi.load(process.argv[2]);
// vornik.VornikCreate and so on, one function per declaration. koffi passes a JS string
// as a NUL-terminated UTF-8 copy for the length of the call, and copies a returned
// const char* into a JS string at once (null stays null).
const vornik = {};
for (const line of DECLARATIONS.trim().split('\n')) {
  const name = line.match(/(Vornik\w+)\(/)[1];
  vornik[name] = library.func(line.replace(/;$/, ''));
}

function text(parent, s) {
  const node = vornik.VornikCreate(parent);
  vornik.VornikSetString(node, s);
  return node;
}

function printTree(node, depth) {
  const count = vornik.VornikChilds(node);
  for (let i = 0; i < count; i++) {
    const child = vornik.VornikGetChild(node, i);
    const kind = vornik.VornikGetType(child);
    const shown = kind === TEXT ? `"${vornik.VornikGetString(child)}"`
      : kind === REAL ? String(vornik.VornikGetReal(child))
      : LITERALS[kind];
    console.log(`${'  '.repeat(depth)}- ${shown}`);
    printTree(child, depth + 1);
  }
}

const fruit = text(0, 'fruit');
const veg = text(0, 'vegetables');
const apple = text(fruit, 'apple');
vornik.VornikSetReal(vornik.VornikCreate(apple), 3);
const ripe = text(text(fruit, 'pear'), 'ripe');
vornik.VornikSetKind(vornik.VornikCreate(ripe), TRUE);
const potato = text(fruit, 'potato'); // filed under the wrong parent ...
vornik.VornikCaptureChild(veg, potato); // ... and moved, keeping its handle
vornik.VornikSetReal(vornik.VornikCreate(potato), 12.5);
vornik.VornikDestroy(text(veg, 'mistake'));

printTree(0, 0);
console.log(`saved: ${vornik.VornikSave(0)}`);
