"""The shipped library, loaded through ctypes with every export declared.

The package's own folder holds the library (Vornik.dll on Windows, libvornik.so
elsewhere); the environment variable VORNIK_LIBRARY names another file instead, which
the tests use to run the package against a build. Every export is declared before its
first call (without a declaration ctypes would pass and read ints). An export the loaded
library lacks is bound to a stand-in that raises Error naming it, so that a package
newer than its library never calls an address that is not there and never answers as
if the call had been made.
"""
import ctypes
import os
import sys

_real = ctypes.c_double
_text = ctypes.c_char_p

# (name, result, arguments) of every export, in the order of their ordinals.
SIGNATURES = [
    ("VornikCaptureChild", _real, [_real, _real]),
    ("VornikChilds", _real, [_real]),
    ("VornikCreate", _real, [_real]),
    ("VornikDestroy", _real, [_real]),
    ("VornikFree", _real, [_real]),
    ("VornikGetChild", _real, [_real, _real]),
    ("VornikGetParent", _real, [_real]),
    ("VornikGetReal", _real, [_real]),
    ("VornikGetString", _text, [_real]),
    ("VornikGetType", _real, [_real]),
    ("VornikSetReal", _real, [_real, _real]),
    ("VornikSetString", _real, [_real, _text]),
    ("VornikCaptureChildAt", _real, [_real, _real, _real]),
    ("VornikCopyNode", _real, [_real, _real]),
    ("VornikGetIndex", _real, [_real]),
    ("VornikGetNext", _real, [_real]),
    ("VornikGetPrevious", _real, [_real]),
    ("VornikGetVersion", _real, []),
    ("VornikInsertChild", _real, [_real, _real]),
    ("VornikLoad", _real, [_real, _text]),
    ("VornikSave", _text, [_real]),
    ("VornikFindChild", _real, [_real, _text, _real]),
    ("VornikGetError", _text, []),
    ("VornikSortChildren", _real, [_real, _real, _real]),
    ("VornikSetKind", _real, [_real, _real]),
    ("VornikFindPath", _real, [_real, _text]),
    ("VornikGetRoot", _real, []),
    ("VornikSetZeroIsRoot", _real, [_real]),
    ("VornikLoadJSON", _real, [_real, _text, _real]),
    ("VornikSaveJSON", _text, [_real, _real]),
]

LIBRARY_NAME = "Vornik.dll" if sys.platform == "win32" else "libvornik.so"


class Error(Exception):
    """A call the library refused, or an export the loaded library does not have.

    `sentence` is VornikGetError's sentence for the refused call (the message itself).
    """

    def __init__(self, sentence):
        super().__init__(sentence)
        self.sentence = sentence


def library_path():
    """The file the package loads: $VORNIK_LIBRARY, or the one bundled beside it."""
    return os.environ.get("VORNIK_LIBRARY") or os.path.join(os.path.dirname(__file__), LIBRARY_NAME)


def _missing(name, library):
    def call(*arguments):
        number = int(library.VornikGetVersion())
        raise Error("the loaded library (%s, version %d.%d.%d) has no %s" % (
            library.path, number // 10000, number // 100 % 100, number % 100, name))
    call.__name__ = name
    return call


class Library:
    """The loaded library's exports as attributes (VornikCreate, ...), and `missing`,
    the names of those it lacks."""

    def __init__(self, path):
        self.path = path
        self.dll = ctypes.CDLL(path)
        self.missing = []
        for name, result, arguments in SIGNATURES:
            try:
                function = getattr(self.dll, name)
            except AttributeError:
                self.missing.append(name)
                continue
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)
        for name in self.missing:
            setattr(self, name, _missing(name, self))

    def close(self):
        """Unloads the library (for tests of a new load): every later call through this
        object is undefined."""
        import _ctypes
        if sys.platform == "win32":
            _ctypes.FreeLibrary(self.dll._handle)
        else:
            _ctypes.dlclose(self.dll._handle)
