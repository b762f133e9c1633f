// Reads a .usda file with tinyusdz (npm, WebAssembly build) and prints, as one
// JSON object, what tinyusdz itself exposes about the first Mesh prim.
// Usage: node read_usd.mjs FILE.usda     (exit 1 if tinyusdz cannot load it)
//
// tinyusdz 0.9.0-rc10 exposes the mesh only after its render conversion
// (triangulated, possibly re-indexed per face corner, normals computed when
// the file has none). The authored arrays, GeomSubset contents, familyType and
// per-subset bindings are not reachable from JavaScript, so those keys are
// null; what tinyusdz does give is under "renderMesh" and "subsets[].name".
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const file = process.argv[2];
if (!file) {
  console.error('usage: node read_usd.mjs FILE.usda');
  process.exit(2);
}
const fail = (msg) => {
  console.error(`${file}: ${msg}`);
  process.exit(1);
};

// The npm build only allows a browser environment: make Emscripten take its
// browser branch and hand it the .wasm bytes so that it never fetches.
globalThis.window = globalThis;
process.type = 'renderer';
const require = createRequire(import.meta.url);
// The package ships an ES module under a .js name, without "type": "module": Node 18 (Debian's)
// reads such a file as CommonJS, so it is imported from a copy named .mjs.
const copyFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'tinyusdz-'));
const copy = path.join(copyFolder, 'tinyusdz.mjs');
fs.copyFileSync(require.resolve('tinyusdz/tinyusdz.js'), copy);
const { default: initTinyUSDZ } = await import(pathToFileURL(copy).href);
fs.rmSync(copyFolder, { recursive: true, force: true });
const version = require('tinyusdz/package.json').version;
const native = await initTinyUSDZ({
  wasmBinary: fs.readFileSync(require.resolve('tinyusdz/tinyusdz.wasm')),
  print: (s) => console.error(s), // keep stdout for the JSON
  printErr: (s) => console.error(s),
});

let data;
try {
  data = new Uint8Array(fs.readFileSync(file));
} catch (e) {
  fail(e.message);
}
const usd = new native.TinyUSDZLoaderNative();
usd.setLoadTextureInNative(false);
let ok;
try {
  ok = usd.loadFromBinary(data, file);
} catch (e) {
  fail(`tinyusdz aborted: ${e.message}`);
}
if (!ok) fail(`tinyusdz: ${usd.error() || 'load failed'}`);
if (usd.numMeshes() < 1) fail('tinyusdz: no Mesh prim');

const mesh = usd.getMesh(0);
const list = (a, n) => {
  const out = [];
  for (let i = 0; i < a.length; i += n) out.push(Array.from(a.subarray(i, i + n)));
  return out;
};

// The node tree gives the child prims of the mesh (GeomSubsets in our files).
const findNode = (node) => {
  if (node.nodeType === 'mesh' && node.contentId === 0) return node;
  for (const child of node.children || []) {
    const hit = findNode(child);
    if (hit) return hit;
  }
  return null;
};
let meshNode = null;
for (let i = 0; i < usd.numRootNodes() && !meshNode; i++) meshNode = findNode(usd.getRootNode(i));
const subsets = (meshNode?.children || []).map((c) => ({
  name: c.primName, familyName: null, elementType: null, indices: null, material: null,
}));

// Only a binding on the Mesh itself reaches JavaScript (no material path).
let materials = null;
if (mesh.materialId >= 0) {
  const mat = usd.getMaterial(mesh.materialId);
  let texture = null;
  if (mat.diffuseColorTextureId !== undefined && mat.diffuseColorTextureId >= 0) {
    const tex = usd.getTexture(mat.diffuseColorTextureId);
    texture = usd.getImage(tex.textureImageId).uri ?? null;
  }
  materials = [{ path: null, texture }];
}

const result = {
  reader: `tinyusdz ${version}`,
  mesh: mesh.absPath,
  points: null,
  faceVertexCounts: null,
  faceVertexIndices: null,
  normals: null,
  normalsInterpolation: null,
  st: null,
  stIndices: null,
  stInterpolation: null,
  subsets,
  familyType: null,
  materials,
  renderMesh: {
    faceVertexCounts: Array.from(mesh.faceVertexCounts),
    faceVertexIndices: Array.from(mesh.faceVertexIndices),
    points: list(mesh.points, 3),
    normals: mesh.normals ? list(mesh.normals, 3) : null,
    st: mesh.texcoords ? list(mesh.texcoords, 2) : null,
  },
};
process.stdout.write(JSON.stringify(result) + '\n');
