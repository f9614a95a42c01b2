#!/usr/bin/python3
"""An independent reader and writer of keyed archives, over plistlib.

An archive is a binary property list {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID},
"$objects": ["$null", ...]}: strings, numbers, booleans and bytes stand in "$objects" as themselves; any other
object is a dictionary whose "$class" UID names {"$classname", "$classes"}; a date holds "NS.time" (seconds since
2001-01-01), an array "NS.objects", a dictionary "NS.keys" and "NS.objects".

load(data) answers the root as Python values: str, int, float, bool, bytes, list, dict, Date, and Object for
any other class (its keys resolved the same way). dump(root) writes such values back as an archive; in an
Object's keys an int, float or bool is a plain key (as encodeInt32 and the like write it), and a key written
"@name" holds its value as an object instead.

  keyed_archive.py show FILE   prints the root of the archive FILE with repr()
"""
import plistlib
import sys


class Date:
    """A date as seconds since 2001-01-01 UTC."""

    def __init__(self, time):
        self.time = time

    def __eq__(self, other):
        return isinstance(other, Date) and self.time == other.time

    def __repr__(self):
        return f"Date({self.time!r})"


class Object:
    """An object of a class of the program's own: its class chain and its keys."""

    def __init__(self, classname, keys, classes=None):
        self.classname = classname
        self.classes = classes or [classname, "NSObject"]
        self.keys = keys

    def __eq__(self, other):
        return isinstance(other, Object) and (self.classname, self.keys) == (other.classname, other.keys)

    def __repr__(self):
        return f"Object({self.classname!r}, {self.keys!r})"


def load(data):
    archive = plistlib.loads(data)
    assert archive["$archiver"] == "NSKeyedArchiver", archive.get("$archiver")
    objects = archive["$objects"]
    assert objects[0] == "$null"
    done = {}

    def resolve(uid):
        assert isinstance(uid, plistlib.UID), uid
        index = uid.data
        if index == 0:
            return None
        if index not in done:
            done[index] = read(objects[index])
        return done[index]

    def read(entry):
        if not isinstance(entry, dict):
            return entry
        cls = objects[entry["$class"].data]
        name = cls["$classname"]
        if name == "NSDate":
            return Date(entry["NS.time"])
        if name in ("NSArray", "NSMutableArray"):
            return [resolve(item) for item in entry["NS.objects"]]
        if name in ("NSDictionary", "NSMutableDictionary"):
            return {resolve(k): resolve(v) for k, v in zip(entry["NS.keys"], entry["NS.objects"])}
        keys = {}
        for key, value in entry.items():
            if key != "$class":
                keys[key] = resolve(value) if isinstance(value, plistlib.UID) else value
        return Object(name, keys, cls["$classes"])

    return resolve(archive["$top"]["root"])


def dump(root):
    objects = ["$null"]
    classes = {}
    seen = {}

    def class_uid(name, chain):
        if name not in classes:
            objects.append({"$classname": name, "$classes": chain})
            classes[name] = plistlib.UID(len(objects) - 1)
        return classes[name]

    def write(value):
        if value is None:
            return plistlib.UID(0)
        if id(value) in seen:
            return seen[id(value)]
        index = len(objects)
        objects.append(None)
        uid = plistlib.UID(index)
        if isinstance(value, (list, dict, Object)):
            seen[id(value)] = uid
        if isinstance(value, (str, int, float, bool, bytes)):
            entry = value
        elif isinstance(value, Date):
            entry = {"NS.time": float(value.time), "$class": class_uid("NSDate", ["NSDate", "NSObject"])}
        elif isinstance(value, list):
            entry = {"NS.objects": [write(item) for item in value],
                     "$class": class_uid("NSArray", ["NSArray", "NSObject"])}
        elif isinstance(value, dict):
            keys = list(value.keys())
            entry = {"NS.keys": [write(k) for k in keys], "NS.objects": [write(value[k]) for k in keys],
                     "$class": class_uid("NSDictionary", ["NSDictionary", "NSObject"])}
        elif isinstance(value, Object):
            entry = {}
            for key, item in value.keys.items():
                scalar = isinstance(item, (int, float, bool)) and not key.startswith("@")
                entry[key.lstrip("@")] = item if scalar else write(item)
            entry["$class"] = class_uid(value.classname, value.classes)
        else:
            raise TypeError(type(value))
        objects[index] = entry
        return uid

    top = write(root)
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": top},
                           "$objects": objects}, fmt=plistlib.FMT_BINARY)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "show":
        with open(sys.argv[2], "rb") as f:
            print(repr(load(f.read())))
    else:
        sys.exit(__doc__)
