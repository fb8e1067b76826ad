-- A LuaJIT host: declares the Vornik functions through the ffi library, builds a
-- little tree, moves and removes a node, and prints the tree and the text VornikSave
-- makes of it, as print_tree.c does.
--
-- Usage: luajit print_tree.lua PATH-TO-LIBRARY   (libvornik.so on Linux, Vornik.dll
--        on Windows)
--
-- The block given to ffi.cdef is include/vornik.cdef as it ships: all the
-- declarations of vornik.h without its preprocessor lines, which ffi.cdef cannot read.
-- Calls are cdecl on 32-bit Windows, which is also the ffi's default there.
local ffi = require("ffi")

ffi.cdef[[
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
]]

local REAL, TEXT, TRUE = 1, 2, 5  -- kinds VornikGetType answers
-- The kinds 3 to 7 carry no value: each is printed as its literal.
local LITERALS = {[3] = "null", [4] = "false", [5] = "true", [6] = "[]", [7] = "{}"}

if #arg ~= 1 then
  io.stderr:write("usage: luajit print_tree.lua LIBRARY\n")
  os.exit(2)
end
local lib = ffi.load(arg[1])

-- A Lua string passes as const char* for the length of the call; the library copies it.
local function text(parent, s)
  local node = lib.VornikCreate(parent)
  lib.VornikSetString(node, s)
  return node
end

local function print_tree(node, depth)
  for i = 0, lib.VornikChilds(node) - 1 do
    local child = lib.VornikGetChild(node, i)
    local kind = lib.VornikGetType(child)
    local shown
    if kind == TEXT then
      -- ffi.string copies the library's text into a Lua string at once.
      shown = '"' .. ffi.string(lib.VornikGetString(child)) .. '"'
    elseif kind == REAL then
      shown = string.format("%g", lib.VornikGetReal(child))
    else
      shown = LITERALS[kind]
    end
    print(string.rep("  ", depth) .. "- " .. shown)
    print_tree(child, depth + 1)
  end
end

local fruit = text(0, "fruit")
local veg = text(0, "vegetables")
local apple = text(fruit, "apple")
lib.VornikSetReal(lib.VornikCreate(apple), 3)
local ripe = text(text(fruit, "pear"), "ripe")
lib.VornikSetKind(lib.VornikCreate(ripe), TRUE)
local potato = text(fruit, "potato")   -- filed under the wrong parent ...
lib.VornikCaptureChild(veg, potato)    -- ... and moved, keeping its handle
lib.VornikSetReal(lib.VornikCreate(potato), 12.5)
lib.VornikDestroy(text(veg, "mistake"))

print_tree(0, 0)
-- The library lends the saved text until the next VornikSave; ffi.string copies it.
print("saved: " .. ffi.string(lib.VornikSave(0)))
