// Tests of validate.mjs on the assets of samples/ (written by gen_samples.py):
//   node --test samples.test.mjs
// Each case runs `node validate.mjs ...` as CI would and checks its exit status and the exact set
// of messages (severity, code, pointer) that it printed.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SAMPLES = path.join(HERE, 'samples');
const CLIENT = path.join(HERE, 'validate.mjs');

function run(args, cwd = SAMPLES) {
  const result = spawnSync(process.execPath, [CLIENT, ...args], { cwd, encoding: 'utf8' });
  return { status: result.status, out: result.stdout, err: result.stderr };
}

// The messages printed, as "severity CODE pointer" strings, sorted.
function messages(out) {
  return out.split('\n')
    .map((line) => line.match(/^ {2}(error|warning|info|hint) +(\S+) {2}(\S+)$/))
    .filter(Boolean)
    .map((m) => `${m[1]} ${m[2]} ${m[3]}`)
    .sort();
}

// file -> [exit status, messages] with no option given.
const EXPECTED = {
  'triangle.gltf': [0, []],
  'triangle.glb': [0, ['info URI_GLB /images/0/uri']],
  'broken_max_one_ulp.gltf': [1, ['error ACCESSOR_MAX_MISMATCH /accessors/1/max/0']],
  'probe_max_one_ulp_below.gltf': [1, [
    'error ACCESSOR_ELEMENT_OUT_OF_MAX_BOUND /accessors/1/max/0',
    'error ACCESSOR_MAX_MISMATCH /accessors/1/max/0']],
  'probe_max_double_ulp.gltf': [0, []],
  'probe_minmax_six_digits.gltf': [1, [
    'error ACCESSOR_ELEMENT_OUT_OF_MIN_BOUND /accessors/1/min/0',
    'error ACCESSOR_MIN_MISMATCH /accessors/1/min/0']],
  'probe_no_normal.gltf': [0, []],
  'probe_degenerate_index.gltf': [0, ['info ACCESSOR_INDEX_TRIANGLE_DEGENERATE /meshes/0/primitives/0/indices']],
  'probe_zero_area.gltf': [0, []],
  'probe_unused_material.gltf': [0, ['info UNUSED_OBJECT /materials/1']],
  'probe_unused_accessor.gltf': [0, ['info UNUSED_OBJECT /accessors/4']],
  'probe_unexpected_property.gltf': [1, ['warning UNEXPECTED_PROPERTY /materials/0/udim']],
  'probe_missing_image.gltf': [1, ['error IO_ERROR /images/0/uri']],
  'probe_missing_image.glb': [1, ['error IO_ERROR /images/0/uri', 'info URI_GLB /images/0/uri']],
  'probe_missing_image_jpeg.gltf': [1, ['error IO_ERROR /images/0/uri']],
  'probe_missing_bin.gltf': [1, ['error IO_ERROR /buffers/0/uri']],
};

for (const [file, [status, expected]] of Object.entries(EXPECTED)) {
  test(`${file}: exit ${status}, messages ${JSON.stringify(expected)}`, () => {
    const r = run([file]);
    assert.equal(r.status, status, r.out + r.err);
    assert.deepEqual(messages(r.out), expected, r.out);
    assert.match(r.out, new RegExp(`^${file.replace('.', '\\.')}: ${status ? 'FAIL' : 'PASS'} - `, 'm'));
    assert.doesNotMatch(r.out, /stand-in/);
  });
}

test('the valid triangle loads its .bin and its PNG, and the summary gives the counts', () => {
  const r = run(['triangle.gltf']);
  assert.equal(r.status, 0, r.out + r.err);
  assert.match(r.out, /^ {2}resource \/buffers\/0 external triangle\.bin \(application\/gltf-buffer, 104 bytes\)$/m);
  assert.match(r.out, /^ {2}resource \/images\/0 external triangle\.png \(image\/png 1x1\)$/m);
  assert.match(r.out, /^triangle\.gltf: PASS - 0 errors, 0 warnings, 0 infos, 0 hints; primitives 1, vertices 3, triangles 1, materials 1, textures true, uv sets 1, max attributes 3$/m);
  assert.match(r.out, /^validated: 1 passed, 0 failed$/m);
});

test('the .glb holds its buffer and loads the PNG beside it', () => {
  const r = run(['triangle.glb']);
  assert.equal(r.status, 0, r.out + r.err);
  assert.match(r.out, /^ {2}resource \/buffers\/0 glb .*104 bytes/m);
  assert.match(r.out, /^ {2}resource \/images\/0 external triangle\.png \(image\/png 1x1\)$/m);
});

test('files are found relative to the asset, not to the working folder', () => {
  const r = run([path.join('samples', 'triangle.gltf'), path.join(SAMPLES, 'triangle.glb')], HERE);
  assert.equal(r.status, 0, r.out + r.err);
  assert.match(r.out, /^validated: 2 passed, 0 failed$/m);
});

test('--images-may-be-missing answers a missing PNG with a 1x1 PNG, and says so', () => {
  for (const file of ['probe_missing_image.gltf', 'probe_missing_image.glb']) {
    const r = run(['--images-may-be-missing', file]);
    assert.equal(r.status, 0, r.out + r.err);
    assert.deepEqual(messages(r.out).filter((m) => !m.startsWith('info URI_GLB')), [], r.out);
    assert.match(r.out, /^ {2}stand-in cube\.1001\.png \(image\/png\): no such file beside the asset/m);
    assert.match(r.out, /^ {2}resource \/images\/0 external cube\.1001\.png \(image\/png 1x1\)$/m);
    assert.match(r.out, /, image stand-ins 1$/m);
  }
});

test('--images-may-be-missing answers a missing image declared image/jpeg with a 1x1 JPEG', () => {
  const r = run(['--images-may-be-missing', 'probe_missing_image_jpeg.gltf']);
  assert.equal(r.status, 0, r.out + r.err);
  assert.deepEqual(messages(r.out), [], r.out);
  assert.match(r.out, /^ {2}resource \/images\/0 external cube\.1001\.jpg \(image\/jpeg 1x1\)$/m);
});

test('--images-may-be-missing leaves an existing image to be checked as it is', () => {
  const r = run(['--images-may-be-missing', 'triangle.gltf', 'broken_max_one_ulp.gltf']);
  assert.equal(r.status, 1, r.out + r.err);
  assert.doesNotMatch(r.out, /stand-in/);
  assert.deepEqual(messages(r.out), ['error ACCESSOR_MAX_MISMATCH /accessors/1/max/0']);
  assert.match(r.out, /^validated: 1 passed, 1 failed$/m);
});

test('--images-may-be-missing does not excuse a missing .bin', () => {
  const r = run(['--images-may-be-missing', 'probe_missing_bin.gltf']);
  assert.equal(r.status, 1, r.out + r.err);
  assert.deepEqual(messages(r.out), ['error IO_ERROR /buffers/0/uri']);
});

test('in a temporary folder: no stand-in for other image types; %20 and spaces in URIs', (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'quorvane-gltf-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  copyFileSync(path.join(SAMPLES, 'triangle.bin'), path.join(dir, 'triangle.bin'));
  const gltf = JSON.parse(readFileSync(path.join(SAMPLES, 'triangle.gltf'), 'utf8'));
  const write = (name, uri, mimeType) => {
    gltf.images[0] = mimeType ? { uri, mimeType } : { uri };
    writeFileSync(path.join(dir, name), JSON.stringify(gltf));
  };
  write('webp.gltf', 'cube.1001.webp');
  write('ktx.gltf', 'cube.1001.png', 'image/ktx2');
  write('space.gltf', 'my tex.1001.png');
  write('escaped.gltf', 'my%20tex.1001.png');

  const missing = run(['--images-may-be-missing', 'webp.gltf', 'ktx.gltf'], dir);
  assert.equal(missing.status, 1, missing.out + missing.err);
  assert.match(missing.out, /no stand-in for an image of this type/);
  assert.doesNotMatch(missing.out, /^ {2}stand-in/m);
  assert.match(missing.out, /^validated: 0 passed, 2 failed$/m);

  const standIn = run(['--images-may-be-missing', 'space.gltf', 'escaped.gltf'], dir);
  assert.equal(standIn.status, 0, standIn.out + standIn.err);
  assert.equal(standIn.out.match(/^ {2}stand-in my%20tex\.1001\.png \(image\/png\)/gm)?.length, 2, standIn.out);

  copyFileSync(path.join(SAMPLES, 'triangle.png'), path.join(dir, 'my tex.1001.png'));
  const present = run(['space.gltf', 'escaped.gltf'], dir);
  assert.equal(present.status, 0, present.out + present.err);
  assert.doesNotMatch(present.out, /stand-in/);
});

test('a file that is not glTF fails', (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'quorvane-gltf-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  writeFileSync(path.join(dir, 'text.gltf'), 'v 0 0 0\n');
  writeFileSync(path.join(dir, 'text.glb'), 'v 0 0 0\n');
  writeFileSync(path.join(dir, 'empty.gltf'), '{}');
  for (const file of ['text.gltf', 'text.glb', 'empty.gltf']) {
    const r = run([file], dir);
    assert.equal(r.status, 1, file + '\n' + r.out + r.err);
    assert.match(r.out, new RegExp(`^${file.replace('.', '\\.')}: FAIL`, 'm'), r.out);
  }
});

test('a missing file, a wrong file name, no file and an unknown option', () => {
  let r = run(['no_such_file.gltf']);
  assert.equal(r.status, 1);
  assert.match(r.out, /^no_such_file\.gltf: FAIL - cannot be read/m);
  r = run(['triangle.bin']);
  assert.equal(r.status, 1);
  assert.match(r.out, /^triangle\.bin: FAIL - not a \.gltf or \.glb file name$/m);
  r = run([]);
  assert.equal(r.status, 2);
  r = run(['--images-may-be-mising', 'triangle.gltf']);
  assert.equal(r.status, 2);
});

test('samples/ holds exactly what gen_samples.py writes', () => {
  const r = spawnSync('/usr/bin/python3', [path.join(HERE, 'gen_samples.py'), '--check'], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
});
