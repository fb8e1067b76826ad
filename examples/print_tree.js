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
double VornikLoadJSON(double parent, const char* text, double flags);
`;

const TEXT = 2; // VornikGetType of a node holding a text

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
    const shown = vornik.VornikGetType(child) === TEXT
      ? `"${vornik.VornikGetString(child)}"`
      : String(vornik.VornikGetReal(child));
    console.log(`${'  '.repeat(depth)}- ${shown}`);
    printTree(child, depth + 1);
  }
}

const fruit = text(0, 'fruit');
const veg = text(0, 'vegetables');
const apple = text(fruit, 'apple');
vornik.VornikSetReal(vornik.VornikCreate(apple), 3);
text(fruit, 'pear');
const potato = text(fruit, 'potato'); // filed under the wrong parent ...
vornik.VornikCaptureChild(veg, potato); // ... and moved, keeping its handle
vornik.VornikSetReal(vornik.VornikCreate(potato), 12.5);
vornik.VornikDestroy(text(veg, 'mistake'));

printTree(0, 0);
console.log(`saved: ${vornik.VornikSave(0)}`);
