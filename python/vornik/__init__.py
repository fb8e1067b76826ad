"""Vornik's tree from Python: the library bundled beside this file, called through ctypes.

    import vornik
    doc = vornik.root().load_json('{"volume": 0.8, "keys": {"jump": "space"}}')
    doc.find_path("/keys/jump").value = "w"
    doc.find_path("/volume").value          # 0.8
    doc.save_json(indent=2)                 # the changed document as JSON text

A `Node` holds one handle. The root is `root()`, named by VornikGetRoot's handle, and
no other way: a lookup that finds nothing answers None, never a node for the handle 0,
so a miss can never be passed on as the root. A call the library refuses raises `Error`
with VornikGetError's sentence; a removed node's `Node` stays a Python object, and every
call on it raises. Texts cross as UTF-8 (a str's lone surrogates from undecodable bytes
go back as those bytes, so any text the tree holds reads and writes back as itself);
bytes are passed as they are. A text the library lends is copied at once.

Nothing here recurses: any depth of tree is walked with the library's own links. The
tree is one state for the whole process, as the library's is: call from one thread at
a time.
"""
import enum
import numbers
import operator
import sys

from . import _lib
from ._lib import Error

Error.__module__ = __name__

__all__ = ["Error", "Kind", "Node", "root", "version", "ALLOW_COMMENTS", "ALLOW_NAN"]

# load_json's flags: `//` and `/* */` comments and a comma before `]` or `}`; NaN,
# Infinity and -Infinity as reals.
ALLOW_COMMENTS = 1
ALLOW_NAN = 2


class Kind(enum.IntEnum):
    """What a node's value is, by VornikGetType's numbers."""
    NONE = 0  # the root's: it holds no value
    REAL = 1
    STRING = 2
    NULL = 3
    FALSE = 4
    TRUE = 5
    ARRAY = 6   # its elements are its children
    OBJECT = 7  # its members are its children: each a key (a text) with its value as first child


_library = _lib.Library(_lib.library_path())
_root_handle = None
_UNSET = object()


def _start():
    """Reads what the package keeps of a (new) load: the root's handle, if it has one."""
    global _root_handle
    _root_handle = None if "VornikGetRoot" in _library.missing else _library.VornikGetRoot()


_start()


def _reload():
    """Unloads the library and loads it again, as a host may (for tests): the tree is a
    new, empty one, in which an earlier Node names a node only by a 1 in 65,536 chance
    (none while the new tree is empty)."""
    global _library
    path = _library.path
    _library.close()
    _library = _lib.Library(path)
    _start()


def _sentence():
    return _library.VornikGetError().decode("utf-8", "replace")


def _refused():
    raise Error(_sentence())


def _done(result):
    if result != 1:
        _refused()


def _text(value, what):
    """A str (as UTF-8) or bytes as the bytes the library reads up to a NUL."""
    if isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape")
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError("the %s must be a str or bytes, not %s" % (what, type(value).__name__))
    if b"\0" in data:
        raise ValueError("the %s holds a NUL, where the library would end it" % what)
    return data


def _decoded(data):
    return data.decode("utf-8", "surrogateescape")


def _number(value, what):
    """An int or a real as the real passed on; an int too large for one as the largest
    real of its sign, which the library refuses with its own sentence as it would the
    int (a position "2^32 or more", a kind "not from 3 to 7")."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("the %s must be a number, not %s" % (what, type(value).__name__))
    try:
        return float(value)
    except OverflowError:
        return sys.float_info.max if value > 0 else -sys.float_info.max


def _found(handle):
    """A lookup's result: a Node, None when nothing was found, Error when refused."""
    if handle == 0:
        if _sentence():
            _refused()
        return None
    return Node(handle)


def root():
    """The root: it holds no value and cannot be removed, moved, copied or given one."""
    if _root_handle is None:
        _library.VornikGetRoot()  # raises Error: the library has none
    return Node(_root_handle)


def version():
    """The loaded library's version as (major, minor, patch)."""
    number = int(_library.VornikGetVersion())
    return number // 10000, number // 100 % 100, number % 100


class Node:
    """One node of the tree, by its handle. Two Nodes are equal when they name the same
    node. A Node is always true, whatever its number of children."""

    __slots__ = ("_handle",)

    def __init__(self, handle):
        handle = float(handle)
        if handle == 0:
            # 0 names the root in the library's default setting: a Node is never made of it.
            raise ValueError("the handle 0 names no node here: the root is vornik.root()")
        self._handle = handle

    @classmethod
    def from_handle(cls, handle):
        """The Node for a handle a host kept (`handle`): None for 0. Not checked here:
        every call on it is, and raises Error when it names no node."""
        handle = _number(handle, "handle")
        return None if handle == 0 else cls(handle)

    @property
    def handle(self):
        """The node's handle, a real: the same for its whole life."""
        return self._handle

    def is_root(self):
        return self._handle == _root_handle

    def __eq__(self, other):
        return isinstance(other, Node) and self._handle == other._handle

    def __hash__(self):
        return hash(self._handle)

    def __bool__(self):
        return True

    def __repr__(self):
        if self.is_root():
            return "vornik.root()"
        return "vornik.Node.from_handle(%r)" % self._handle

    # ---- the value ----

    @property
    def kind(self):
        """The value's Kind; Kind.NONE for the root."""
        if self.is_root():
            return Kind.NONE
        kind = _library.VornikGetType(self._handle)
        if kind == 0:
            _refused()
        return Kind(int(kind))

    @kind.setter
    def kind(self, kind):
        """Gives the node a kind with no payload (NULL to OBJECT); its children stay."""
        _done(_library.VornikSetKind(self._handle, _number(kind, "kind")))

    @property
    def value(self):
        """A float, a str, True, False or None, by the kind. An ARRAY or an OBJECT has no
        value but its children (TypeError); the root's is None."""
        if self.is_root():
            return None
        kind = _library.VornikGetType(self._handle)
        if kind == Kind.REAL:
            return _library.VornikGetReal(self._handle)
        if kind == Kind.STRING:
            return _decoded(_library.VornikGetString(self._handle))
        if kind == Kind.NULL:
            return None
        if kind == Kind.FALSE:
            return False
        if kind == Kind.TRUE:
            return True
        if kind == 0:
            _refused()
        raise TypeError("the node is %s: its value is its children" %
                        ("an array" if kind == Kind.ARRAY else "an object"))

    @value.setter
    def value(self, value):
        """Sets the value, and so the kind: a number a REAL, a str or bytes a STRING,
        True TRUE, False FALSE, None NULL. The children stay."""
        if value is None:
            result = _library.VornikSetKind(self._handle, Kind.NULL)
        elif value is True or value is False:
            result = _library.VornikSetKind(self._handle, Kind.TRUE if value else Kind.FALSE)
        elif isinstance(value, numbers.Real):
            result = _library.VornikSetReal(self._handle, float(value))
        else:
            result = _library.VornikSetString(self._handle, _text(value, "value"))
        _done(result)

    # ---- neighbours ----

    @property
    def parent(self):
        """The parent: root() for a child of the root, None for the root."""
        if self.is_root():
            return None
        handle = _library.VornikGetParent(self._handle)
        if handle == 0:
            # A child of the root while 0 names the root; a refusal has its sentence.
            if _sentence():
                _refused()
            return root()
        return Node(handle)

    @property
    def next(self):
        """The next sibling, or None."""
        return None if self.is_root() else _found(_library.VornikGetNext(self._handle))

    @property
    def previous(self):
        """The previous sibling, or None."""
        return None if self.is_root() else _found(_library.VornikGetPrevious(self._handle))

    @property
    def index(self):
        """The position among the siblings, from 0; None for the root."""
        if self.is_root():
            return None
        index = _library.VornikGetIndex(self._handle)
        if index < 0:
            _refused()
        return int(index)

    # ---- the children ----

    def __len__(self):
        count = _library.VornikChilds(self._handle)
        if count == 0 and _sentence():
            _refused()
        return int(count)

    def __getitem__(self, index):
        """The child at `index`, counted from the end when negative (IndexError past
        either end)."""
        index = operator.index(index)
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("no child at position %d of %d" % (index, count))
        handle = _library.VornikGetChild(self._handle, index)
        if handle == 0:
            _refused()
        return Node(handle)

    def __iter__(self):
        """The children in order. The loop's body may change the list: destroy or move
        the child it was handed or its neighbours, add children. The walk goes on with
        the child that followed the handed one, if that is still in the list; else after
        the handed child, if it stayed; else after the child that was before it, if that
        one stayed (from the first child when there was none). Every child the body
        leaves in place is handed out once; one that it moves later in the list may be
        handed out again."""
        child = _library.VornikGetChild(self._handle, 0)
        if child == 0:
            len(self)  # raises Error when this node is gone; else it has no children
        while child != 0:
            following = _library.VornikGetNext(child)
            before = _library.VornikGetPrevious(child)
            yield Node(child)
            if following != 0 and self._holds(following):
                child = following
            elif self._holds(child):
                child = _library.VornikGetNext(child)
            elif before == 0:
                child = _library.VornikGetChild(self._handle, 0)
            elif self._holds(before):
                child = _library.VornikGetNext(before)
            else:
                return

    def _holds(self, handle):
        """Whether `handle` names a child of this node now."""
        parent = _library.VornikGetParent(handle)
        if parent == 0:
            return self.is_root() and not _sentence()
        return parent == self._handle

    def find(self, text, start=0):
        """The first child from position `start` on whose value is exactly `text` (a
        member of an OBJECT by its key), or None."""
        return _found(_library.VornikFindChild(self._handle, _text(text, "text"),
                                               _number(start, "start")))

    def find_path(self, path):
        """The node a JSON Pointer `path` names below this one ("" names this one,
        "/keys/0" a key, then a position), or None."""
        return _found(_library.VornikFindPath(self._handle, _text(path, "path")))

    # ---- changes ----

    def create(self, value=_UNSET, index=None):
        """A new child, last or at position `index`, holding `value` (the real 0 unless
        given)."""
        if index is None:
            handle = _library.VornikCreate(self._handle)
        else:
            handle = _library.VornikInsertChild(self._handle, _number(index, "index"))
        if handle == 0:
            _refused()
        child = Node(handle)
        if value is not _UNSET:
            try:
                child.value = value
            except BaseException:
                _library.VornikDestroy(handle)
                raise
        return child

    def destroy(self):
        """Removes the node with its subtree."""
        _done(_library.VornikDestroy(self._handle))

    def free(self):
        """Removes all the node's children with their subtrees."""
        _done(_library.VornikFree(self._handle))

    def sort(self, order=1, by=-1):
        """Sorts the children, stably: `order` 1 ascending or -1 descending; `by` -1 by
        their own values, k by the value of each one's child at position k."""
        _done(_library.VornikSortChildren(self._handle, _number(order, "order"),
                                          _number(by, "by")))

    def copy_to(self, parent):
        """A deep copy appended to `parent`'s children: the copy's Node."""
        handle = _library.VornikCopyNode(self._handle, _handle_of(parent))
        if handle == 0:
            _refused()
        return Node(handle)

    def move_to(self, parent, index=None):
        """Moves the node with its subtree to `parent`'s children: last, or at `index`."""
        if index is None:
            result = _library.VornikCaptureChild(_handle_of(parent), self._handle)
        else:
            result = _library.VornikCaptureChildAt(_handle_of(parent), self._handle,
                                                   _number(index, "index"))
        _done(result)

    # ---- texts ----

    def load(self, text):
        """Appends the node saved in `text` in the tree format (a saved whole tree: its
        children) as the last children."""
        _done(_library.VornikLoad(self._handle, _text(text, "text")))

    def save(self):
        """The subtree in the tree format, which load() reads back as itself."""
        saved = _library.VornikSave(self._handle)
        if saved is None:
            _refused()
        return _decoded(saved)

    def load_json(self, text, flags=0):
        """Appends the one JSON value of `text` as a new last child: its Node. `flags`
        ALLOW_COMMENTS, ALLOW_NAN or both take more than strict JSON."""
        handle = _library.VornikLoadJSON(self._handle, _text(text, "text"), _number(flags, "flags"))
        if handle == 0:
            _refused()
        return Node(handle)

    def save_json(self, indent=0):
        """The subtree as JSON text: `indent` 0 writes no whitespace, 1 to 8 that many
        spaces a level, as JavaScript's JSON.stringify lays it out."""
        saved = _library.VornikSaveJSON(self._handle, _number(indent, "indent"))
        if saved is None:
            _refused()
        return _decoded(saved)


def _handle_of(node):
    if not isinstance(node, Node):
        raise TypeError("a Node is needed, not %s" % type(node).__name__)
    return node._handle
