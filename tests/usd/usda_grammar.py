#!/usr/bin/python3
"""Strict checker for the USD ASCII subset that `quorvane --format usda` writes.

Usage: /usr/bin/python3 usda_grammar.py FILE.usda
Prints one JSON object (first Mesh prim) on stdout and exits 0, or prints
"FILE:LINE: message" on stderr and exits 1. Anything outside the subset is
rejected: unknown keywords, prim types, attributes or metadata, bad names,
numbers, strings or paths, missing commas, unbalanced brackets. So is what
OpenUSD reads but does not honour or its validators refuse: a layer without
defaultPrim, upAxis or metersPerUnit; a material bound to a GeomSubset outside
the "materialBind" family (UsdShadeMaterialBindingAPI ignores it there); a
"materialBind" family without a family type on its mesh, or "unrestricted"
(one face, two materials).
"""
import json
import math
import re
import struct
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
PATH = re.compile(r"</(?:[A-Za-z_][A-Za-z0-9_]*/)*[A-Za-z_][A-Za-z0-9_]*"
                  r"(?:\.[A-Za-z_][A-Za-z0-9_]*(?::[A-Za-z_][A-Za-z0-9_]*)*)?>\Z")
TOKEN = re.compile(r"""
   (?P<space>[ \t]+|\r?\n)
  |(?P<string>"(?:[^"\\\r\n]|\\["\\])*")
  |(?P<asset>@@@(?:[^@\\\r\n]|\\@@@|@(?!@@)|\\(?!@@@))*@@@|@[^@\r\n]*@)
  |(?P<path><[^>\s]*>)
  |(?P<number>-?[0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)(?![A-Za-z0-9_.])
  |(?P<name>[A-Za-z_][A-Za-z0-9_]*(?::[A-Za-z_][A-Za-z0-9_]*)*(?:\.connect)?)(?![A-Za-z0-9_.:])
  |(?P<punct>[()\[\]{}=,])
""", re.X)

# Prim type -> {attribute name: (declared type, value kind or None for no value)}
ATTRS = {
    "Mesh": {
        "subdivisionScheme": ("uniform token", "token"),
        "points": ("point3f[]", "vec3[]"),
        "faceVertexCounts": ("int[]", "int[]"),
        "faceVertexIndices": ("int[]", "int[]"),
        "normals": ("normal3f[]", "vec3[]"),
        "primvars:st": ("texCoord2f[]", "vec2[]"),
        "primvars:st:indices": ("int[]", "int[]"),
    },
    "GeomSubset": {
        "elementType": ("uniform token", "token"),
        "familyName": ("uniform token", "token"),
        "indices": ("int[]", "int[]"),
    },
    "Scope": {},
    "Material": {"outputs:surface.connect": ("token", "path")},
    "Shader": {
        "info:id": ("uniform token", "token"),
        "inputs:diffuseColor.connect": ("color3f", "path"),
        "outputs:surface": ("token", None),
        "inputs:file": ("asset", "asset"),
        "inputs:st.connect": ("float2", "path"),
        "outputs:rgb": ("float3", None),
        "inputs:varname": ("string", "string"),
        "outputs:result": ("float2", None),
    },
}
TYPES = {d.split()[-1].rstrip("[]") for table in ATTRS.values() for d, _ in table.values()}
LAYER_METADATA = {"defaultPrim": "string", "metersPerUnit": "number", "upAxis": "string"}
MATERIAL_BIND = "materialBind"
FAMILY_TYPE = re.compile(r"subsetFamily:[A-Za-z_][A-Za-z0-9_]*:familyType\Z")
CHILDREN = {"": ("Mesh", "Scope"), "Mesh": ("GeomSubset",), "Scope": ("Material",),
            "Material": ("Shader",), "GeomSubset": (), "Shader": ()}
REQUIRED = {"Mesh": ("points", "faceVertexCounts", "faceVertexIndices"),
            "GeomSubset": ("elementType", "familyName", "indices"),
            "Material": ("outputs:surface.connect",), "Shader": ("info:id",), "Scope": ()}
TOKENS = {"subdivisionScheme": ("none", "catmullClark", "loop", "bilinear"),
          "elementType": ("face",), "familyType": ("partition", "nonOverlapping", "unrestricted"),
          "info:id": ("UsdPreviewSurface", "UsdUVTexture", "UsdPrimvarReader_float2")}


class Bad(Exception):
    def __init__(self, line, msg):
        super().__init__(msg)
        self.line = line


def tokenize(text):
    if not re.match(r"#usda 1\.0\r?\n", text):
        raise Bad(1, 'first line must be "#usda 1.0"')
    pos, line, toks = text.index("\n") + 1, 2, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise Bad(line, "unexpected text %r" % text[pos:pos + 20])
        kind, value = m.lastgroup, m.group()
        if kind == "space":
            line += value.endswith("\n")
        else:
            toks.append((kind, value, line))
        pos = m.end()
    toks.append(("eof", "end of file", line))
    return toks


class Parser:
    def __init__(self, toks):
        self.toks, self.i = toks, 0

    def peek(self, value=None):
        kind, text, _ = self.toks[self.i]
        return text == value and kind in ("name", "punct") if value else kind

    def take(self, kind=None, value=None):
        tok = self.toks[self.i]
        if (value and (tok[1] != value or tok[0] not in ("name", "punct"))) or (kind and tok[0] != kind):
            raise Bad(tok[2], "expected %s, found %r" % (repr(value) if value else kind, tok[1]))
        self.i += 1
        return tok

    def layer(self):
        meta = {}
        if self.peek("("):
            self.take()
            while not self.peek(")"):
                key = self.take("name")
                if key[1] not in LAYER_METADATA or key[1] in meta:
                    raise Bad(key[2], "unexpected or repeated layer metadata %r" % key[1])
                self.take(value="=")
                if LAYER_METADATA[key[1]] == "number":
                    meta[key[1]] = (float(self.take("number")[1]), key[2])
                else:
                    meta[key[1]] = (unquote(self.take("string")[1]), key[2])
            self.take(value=")")
        prims = []
        while self.peek() != "eof":
            prims.append(self.prim("", ""))
        return meta, prims

    def prim(self, parent_type, parent_path):
        line = self.take(value="def")[2]
        ptype = self.take("name")[1]
        if ptype not in CHILDREN[parent_type]:
            raise Bad(line, "prim type %r not allowed under %s" % (ptype, parent_type or "the root"))
        name = unquote(self.take("string")[1])
        if not IDENT.match(name):
            raise Bad(line, "prim name %r is not an identifier" % name)
        prim = {"type": ptype, "name": name, "path": parent_path + "/" + name, "line": line,
                "api": [], "attrs": {}, "rels": {}, "children": []}
        if self.peek("("):
            self.take()
            self.take(value="prepend")
            self.take(value="apiSchemas")
            self.take(value="=")
            prim["api"] = [unquote(v) for v in self.array(lambda: self.take("string")[1])]
            self.take(value=")")
            if ptype not in ("Mesh", "GeomSubset") or prim["api"] != ["MaterialBindingAPI"]:
                raise Bad(line, "unexpected apiSchemas on %s" % ptype)
        self.take(value="{")
        while not self.peek("}"):
            if self.peek("def"):
                child = self.prim(ptype, prim["path"])
                if any(c["name"] == child["name"] for c in prim["children"]):
                    raise Bad(child["line"], "duplicate prim name %r" % child["name"])
                prim["children"].append(child)
            elif self.peek("rel"):
                rline = self.take()[2]
                rname = self.take("name")[1]
                self.take(value="=")
                target = self.take("path")[1]
                if rname != "material:binding" or ptype not in ("Mesh", "GeomSubset") or rname in prim["rels"]:
                    raise Bad(rline, "unexpected relationship %r" % rname)
                if "MaterialBindingAPI" not in prim["api"]:
                    raise Bad(rline, "material:binding without MaterialBindingAPI")
                prim["rels"][rname] = (check_path(target, rline), rline)
            else:
                self.attribute(prim)
        self.take(value="}")
        for req in REQUIRED[ptype]:
            if req not in prim["attrs"]:
                raise Bad(line, "%s %r has no %s" % (ptype, name, req))
        return prim

    def attribute(self, prim):
        line = self.toks[self.i][2]
        decl = "uniform " if self.peek("uniform") and self.take() else ""
        kind = self.take("name")[1]
        if kind not in TYPES:
            raise Bad(line, "unknown keyword or type %r" % kind)
        decl += kind
        if self.peek("["):
            self.take()
            self.take(value="]")
            decl += "[]"
        name = self.take("name")[1]
        if prim["type"] == "Mesh" and FAMILY_TYPE.match(name):
            expected = ("uniform token", "token")
        else:
            expected = ATTRS[prim["type"]].get(name)
        if expected is None or decl != expected[0] or name in prim["attrs"]:
            raise Bad(line, "unexpected or repeated attribute %r %r on %s" % (decl, name, prim["type"]))
        value = None
        if expected[1] is not None:
            self.take(value="=")
            value = self.value(expected[1], line)
        interp = None
        if name in ("normals", "primvars:st"):
            self.take(value="(")
            self.take(value="interpolation")
            self.take(value="=")
            interp = unquote(self.take("string")[1])
            self.take(value=")")
            if interp not in ("faceVarying", "vertex"):
                raise Bad(line, "unsupported interpolation %r" % interp)
        key = name.split(":")[-1] if FAMILY_TYPE.match(name) else name
        if key in TOKENS and value not in TOKENS[key]:
            raise Bad(line, "unexpected value %r for %s" % (value, name))
        prim["attrs"][name] = (value, line, interp)

    def array(self, element):
        self.take(value="[")
        items = []
        while not self.peek("]"):
            if items:
                self.take(value=",")
            items.append(element())
        self.take(value="]")
        return items

    def read_tuple(self, size):
        self.take(value="(")
        items = [self.read_float()]
        while len(items) < size:
            self.take(value=",")
            items.append(self.read_float())
        self.take(value=")")
        return items

    def read_float(self):
        _, text, line = self.take("number")
        value = float(text)
        if math.isinf(struct.unpack("f", struct.pack("f", value))[0]):
            raise Bad(line, "number %s does not fit a 32-bit float" % text)
        return int(value) if value.is_integer() and abs(value) < 2 ** 53 else value

    def read_int(self):
        _, text, line = self.take("number")
        if not re.match(r"-?[0-9]+\Z", text) or not -2 ** 31 <= int(text) < 2 ** 31:
            raise Bad(line, "expected a 32-bit integer, found %s" % text)
        return int(text)

    def value(self, kind, line):
        if kind in ("token", "string"):
            return unquote(self.take("string")[1])
        if kind == "asset":
            text = self.take("asset")[1]
            if text.startswith("@@@"):
                return text[3:-3].replace("\\@@@", "@@@")
            return text[1:-1]
        if kind == "path":
            return check_path(self.take("path")[1], line)
        if kind == "int[]":
            return self.array(self.read_int)
        return self.array(lambda: self.read_tuple(3 if kind == "vec3[]" else 2))


def unquote(text):
    return re.sub(r'\\(["\\])', r"\1", text[1:-1])


def check_path(text, line):
    if not PATH.match(text):
        raise Bad(line, "bad path %s" % text)
    return text[1:-1]


def walk(prims):
    for prim in prims:
        yield prim
        yield from walk(prim["children"])


def check_mesh(mesh, subsets):
    def attr(name):
        return mesh["attrs"].get(name, (None, mesh["line"], None))

    points, counts, fvi = attr("points")[0], attr("faceVertexCounts")[0], attr("faceVertexIndices")[0]
    line = attr("faceVertexCounts")[1]
    if any(c < 3 for c in counts):
        raise Bad(line, "a face has fewer than 3 vertices")
    if sum(counts) != len(fvi):
        raise Bad(line, "faceVertexCounts sum to %d, faceVertexIndices has %d" % (sum(counts), len(fvi)))
    if any(not 0 <= i < len(points) for i in fvi):
        raise Bad(attr("faceVertexIndices")[1], "faceVertexIndices out of range 0..%d" % (len(points) - 1))
    normals, nline, ninterp = attr("normals")
    want = {"faceVarying": len(fvi), "vertex": len(points)}
    if normals is not None and len(normals) != want[ninterp]:
        raise Bad(nline, "%s normals: %d values, expected %d" % (ninterp, len(normals), want[ninterp]))
    st, sline, sinterp = attr("primvars:st")
    st_indices, iline, _ = attr("primvars:st:indices")
    if st_indices is not None:
        if st is None:
            raise Bad(iline, "primvars:st:indices without primvars:st")
        if len(st_indices) != want[sinterp]:
            raise Bad(iline, "primvars:st:indices: %d values, expected %d" % (len(st_indices), want[sinterp]))
        if any(not 0 <= i < len(st) for i in st_indices):
            raise Bad(iline, "primvars:st:indices out of range 0..%d" % (len(st) - 1))
    elif st is not None and len(st) != want[sinterp]:
        raise Bad(sline, "%s primvars:st: %d values, expected %d" % (sinterp, len(st), want[sinterp]))
    families = {}
    for sub in subsets:
        indices, sline, _ = sub["attrs"]["indices"]
        if any(not 0 <= i < len(counts) for i in indices) or len(set(indices)) != len(indices):
            raise Bad(sline, "subset %r: indices repeated or out of range 0..%d" % (sub["name"], len(counts) - 1))
        families.setdefault(sub["attrs"]["familyName"][0], []).append((sub, indices))
    for name, (ftype, fline, _) in mesh["attrs"].items():
        if not FAMILY_TYPE.match(name):
            continue
        seen = {}
        for sub, indices in families.get(name.split(":")[1], []):
            for i in indices:
                if i in seen:
                    raise Bad(sub["attrs"]["indices"][1], "face %d is in both %r and %r (%s)"
                              % (i, seen[i], sub["name"], ftype))
                seen[i] = sub["name"]
        if ftype == "partition" and len(seen) != len(counts):
            missing = sorted(set(range(len(counts))) - set(seen))
            raise Bad(fline, "partition does not cover faces %s" % missing[:10])
    check_material_bind_family(mesh, subsets)


def check_material_bind_family(mesh, subsets):
    """Bindings on subsets count only in the materialBind family, which must say it binds each
    face once at most."""
    for sub in subsets:
        if "material:binding" in sub["rels"] and sub["attrs"]["familyName"][0] != MATERIAL_BIND:
            raise Bad(sub["rels"]["material:binding"][1], "subset %r binds a material outside the %s family"
                      % (sub["name"], MATERIAL_BIND))
    if not any(sub["attrs"]["familyName"][0] == MATERIAL_BIND for sub in subsets):
        return
    ftype = mesh["attrs"].get("subsetFamily:%s:familyType" % MATERIAL_BIND)
    if ftype is None:
        raise Bad(mesh["line"], "mesh %r does not say the %s family's type" % (mesh["name"], MATERIAL_BIND))
    if ftype[0] not in ("partition", "nonOverlapping"):
        raise Bad(ftype[1], "the %s family's type is %r, not partition or nonOverlapping" % (MATERIAL_BIND, ftype[0]))


def check_layer_metadata(meta, prims):
    for key in LAYER_METADATA:
        if key not in meta:
            raise Bad(1, "the layer does not say its %s" % key)
    if not any(p["name"] == meta["defaultPrim"][0] for p in prims):
        raise Bad(meta["defaultPrim"][1], "defaultPrim %r is not a root prim" % meta["defaultPrim"][0])
    if meta["upAxis"][0] not in ("Y", "Z"):
        raise Bad(meta["upAxis"][1], "upAxis must be Y or Z")
    if not 0 < meta["metersPerUnit"][0] < math.inf:
        raise Bad(meta["metersPerUnit"][1], "metersPerUnit must be a positive number")


def check(text):
    meta, prims = Parser(tokenize(text)).layer()
    everything = list(walk(prims))
    by_path = {p["path"]: p for p in everything}
    check_layer_metadata(meta, prims)
    for prim in everything:
        for target, line in prim["rels"].values():
            if by_path.get(target, {}).get("type") != "Material":
                raise Bad(line, "material:binding target <%s> is not a Material" % target)
        for name, (value, line, _) in prim["attrs"].items():
            if name.endswith(".connect"):
                owner, _, prop = value.partition(".")
                if owner not in by_path or prop not in by_path[owner]["attrs"]:
                    raise Bad(line, "connection target <%s> does not exist" % value)
    meshes = [p for p in everything if p["type"] == "Mesh"]
    if not meshes:
        raise Bad(1, "no Mesh prim")
    for mesh in meshes:
        check_mesh(mesh, mesh["children"])
    mesh = meshes[0]

    def val(prim, name, index=0):
        return prim["attrs"].get(name, (None, 0, None))[index]

    ftypes = {k.split(":")[1]: v[0] for k, v in mesh["attrs"].items() if FAMILY_TYPE.match(k)}
    materials = []
    for mat in (p for p in everything if p["type"] == "Material"):
        files = [val(s, "inputs:file") for s in mat["children"] if val(s, "info:id") == "UsdUVTexture"]
        materials.append({"path": mat["path"], "texture": files[0] if files else None})
    return {
        "defaultPrim": meta["defaultPrim"][0],
        "upAxis": meta["upAxis"][0],
        "metersPerUnit": meta["metersPerUnit"][0],
        "mesh": mesh["path"],
        "points": val(mesh, "points"),
        "faceVertexCounts": val(mesh, "faceVertexCounts"),
        "faceVertexIndices": val(mesh, "faceVertexIndices"),
        "normals": val(mesh, "normals"),
        "normalsInterpolation": val(mesh, "normals", 2),
        "st": val(mesh, "primvars:st"),
        "stIndices": val(mesh, "primvars:st:indices"),
        "stInterpolation": val(mesh, "primvars:st", 2),
        "subsets": [{"name": s["name"], "familyName": val(s, "familyName"),
                     "elementType": val(s, "elementType"), "indices": val(s, "indices"),
                     "material": s["rels"].get("material:binding", (None,))[0]}
                    for s in mesh["children"]],
        "familyTypes": ftypes,
        "materials": materials,
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: usda_grammar.py FILE.usda")
    path = sys.argv[1]
    try:
        with open(path, encoding="utf-8", newline="") as f:
            result = check(f.read())
    except (OSError, UnicodeDecodeError) as e:
        print("%s: %s" % (path, e), file=sys.stderr)
        sys.exit(1)
    except Bad as e:
        print("%s:%d: %s" % (path, e.line, e), file=sys.stderr)
        sys.exit(1)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
