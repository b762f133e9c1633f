// Runs the Khronos glTF validator (npm gltf-validator, pinned in package.json) on .gltf and .glb
// files, loading their buffers and images from the asset's folder.
//
//   node validate.mjs [--images-may-be-missing] FILE...
//
// Prints every message of the validator's report (severity, code, JSON pointer or GLB byte
// offset, text) and one summary line per file. Exit status: 0 when no file has an error or a
// warning and every file loaded; 1 otherwise; 2 on a usage mistake. Infos and hints are printed
// but do not fail.
//
// --images-may-be-missing: an image named by a URI (images[i].uri) whose file does not exist
// is answered with a valid 1x1 stand-in of its type, and a "stand-in" line says so: a JPEG when
// the image declares mimeType image/jpeg, or declares none and its URI ends in .jpg or .jpeg; a
// PNG when it declares image/png, or declares none and its URI ends in .png. Any other image is
// not stood in for. Without the option a missing image file is the validator's IO_ERROR, an
// error. Buffers are never stood in for: a missing .bin fails either way.

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import validator from 'gltf-validator';

const SEVERITY = ['error', 'warning', 'info', 'hint'];

// Valid 1x1 images (opaque white). The PNG is the same bytes as gen_samples.py's triangle.png;
// the JPEG was made with Debian's libjpeg-turbo-progs:
//   printf 'P6\n1 1\n255\n\377\377\377' | cjpeg -quality 90 -optimize | base64 -w0
const STAND_IN = {
  'image/png': Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR42mP4DwQACfsD/Wj6HMwAAAAASUVORK5CYII=',
    'base64'),
  'image/jpeg': Buffer.from(
    '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEB' +
    'YQERMUFRUVDA8XGBYUGBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU' +
    'FBQUFBQUFBQUFBQUFBQUFBT/wAARCAABAAEDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAn/xAAUEAEAAAAAAAAA' +
    'AAAAAAAAAAAA/8QAFAEBAAAAAAAAAAAAAAAAAAAAAP/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/AKpgA//Z',
    'base64'),
};

// The report's entries that the summary line shows, where the report has them.
const INFO_KEYS = [
  ['drawCallCount', 'primitives'],
  ['totalVertexCount', 'vertices'],
  ['totalTriangleCount', 'triangles'],
  ['materialCount', 'materials'],
  ['hasTextures', 'textures'],
  ['maxUVs', 'uv sets'],
  ['maxAttributes', 'max attributes'],
];

function usage(message) {
  const text = 'usage: node validate.mjs [--images-may-be-missing] FILE.gltf|FILE.glb ...';
  if (!message) {
    console.log(text);
    process.exit(0);
  }
  console.error(`validate.mjs: ${message}\n${text}`);
  process.exit(2);
}

// A URI with its %XX escapes decoded (as it is when malformed).
function decoded(uri) {
  try {
    return decodeURIComponent(uri);
  } catch {
    return uri;
  }
}

// The asset's images named by URI, as a map from the decoded images[i].uri to images[i].mimeType
// (or undefined), read from its JSON; an empty map when the JSON cannot be read (the validator then
// says why).
function imageUris(bytes, format) {
  try {
    let text;
    if (format === 'glb') {
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      const length = view.getUint32(12, true);
      if (view.getUint32(16, true) !== 0x4e4f534a) return new Map(); // 'JSON'
      text = Buffer.from(bytes.subarray(20, 20 + length)).toString('utf8');
    } else {
      text = Buffer.from(bytes).toString('utf8');
    }
    const images = JSON.parse(text).images;
    if (!Array.isArray(images)) return new Map();
    return new Map(images.filter((image) => image && typeof image.uri === 'string')
      .map((image) => [decoded(image.uri), image.mimeType]));
  } catch {
    return new Map();
  }
}

// The type of stand-in for a missing image, or null when there is none for it.
function standInType(uri, mimeType) {
  if (mimeType !== undefined) return STAND_IN[mimeType] ? mimeType : null;
  const ext = path.extname(uri.split(/[?#]/)[0]).toLowerCase();
  if (ext === '.png') return 'image/png';
  if (ext === '.jpg' || ext === '.jpeg') return 'image/jpeg';
  return null;
}

// The report's block that holds the message list and its counts (numErrors ... messages).
function messageBlock(report) {
  return Object.values(report).find((value) =>
    value && typeof value === 'object' && Array.isArray(value.messages) &&
    ['numErrors', 'numWarnings', 'numInfos', 'numHints'].every((key) => Number.isInteger(value[key])));
}

// Where a message points: its JSON pointer ("" is the whole document) or its byte offset.
function where(message) {
  if (message.pointer === '') return '(document)';
  if (message.pointer !== undefined) return message.pointer;
  if (message.offset !== undefined) return `@${message.offset}`;
  return '-';
}

// Validates one file; prints its messages and summary; returns true when it passes.
async function validateFile(file, imagesMayBeMissing) {
  const ext = path.extname(file).toLowerCase();
  const format = ext === '.gltf' ? 'gltf' : ext === '.glb' ? 'glb' : null;
  if (!format) {
    console.log(`${file}: FAIL - not a .gltf or .glb file name`);
    return false;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await readFile(file));
  } catch (error) {
    console.log(`${file}: FAIL - cannot be read: ${error.message}`);
    return false;
  }
  const folder = path.dirname(path.resolve(file));
  const images = imagesMayBeMissing ? imageUris(bytes, format) : new Map();
  const standIns = [];

  const externalResourceFunction = async (uri) => {
    // The validator passes the URI %-escaped (a space in the JSON arrives as %20).
    const relative = decoded(uri);
    const target = path.resolve(folder, relative);
    try {
      return new Uint8Array(await readFile(target));
    } catch (error) {
      let why = '';
      if (error.code === 'ENOENT' && images.has(relative)) {
        const type = standInType(relative, images.get(relative));
        if (type) {
          standIns.push(`${uri} (${type})`);
          return new Uint8Array(STAND_IN[type]);
        }
        why = ' (no stand-in for an image of this type)';
      }
      // The validator reports a rejection as IO_ERROR, with this text.
      throw `cannot read ${target}: ${error.code || error.message}${why}`;
    }
  };

  let report;
  try {
    report = await validator.validateBytes(bytes, {
      uri: encodeURIComponent(path.basename(file)),
      format,
      externalResourceFunction,
      writeTimestamp: false, // the validator's default keeps every message (no limit)
    });
  } catch (error) {
    console.log(`${file}: FAIL - the validator could not run on it: ${error}`);
    return false;
  }

  const block = messageBlock(report);
  if (!block) {
    console.log(`${file}: FAIL - the validator's report has no message list: ${JSON.stringify(report)}`);
    return false;
  }
  const counted = [0, 0, 0, 0];
  for (const message of block.messages) {
    counted[message.severity] += 1;
    const severity = SEVERITY[message.severity] ?? `severity ${message.severity}`;
    console.log(`  ${severity.padEnd(7)} ${message.code}  ${where(message)}\n          ${message.message}`);
  }
  for (const resource of report.info?.resources ?? []) {
    const image = resource.image ? ` ${resource.image.width}x${resource.image.height}` : '';
    const size = resource.byteLength !== undefined ? `, ${resource.byteLength} bytes` : '';
    console.log(`  resource ${resource.pointer} ${resource.storage} ${resource.uri ?? ''} ` +
      `(${resource.mimeType ?? 'type unknown'}${image}${size})`);
  }
  for (const uri of standIns) { // uri with its stand-in's type
    console.log(`  stand-in ${uri}: no such file beside the asset; checked with a 1x1 image instead (--images-may-be-missing)`);
  }
  const declared = [block.numErrors, block.numWarnings, block.numInfos, block.numHints];
  const consistent = declared.every((count, i) => count === counted[i]);

  const info = report.info ?? {};
  const facts = INFO_KEYS.filter(([key]) => info[key] !== undefined)
    .map(([key, label]) => `${label} ${info[key]}`);
  if (standIns.length) facts.push(`image stand-ins ${standIns.length}`);
  const passed = block.numErrors === 0 && block.numWarnings === 0 && !block.truncated && consistent;
  console.log(`${file}: ${passed ? 'PASS' : 'FAIL'} - ${block.numErrors} errors, ${block.numWarnings} warnings, ` +
    `${block.numInfos} infos, ${block.numHints} hints` + (facts.length ? `; ${facts.join(', ')}` : ''));
  if (block.truncated) console.log(`${file}: the message list was cut short by the validator`);
  if (!consistent) console.log(`${file}: the report's counts ${declared} do not match its messages ${counted}`);
  return passed;
}

const files = [];
let imagesMayBeMissing = false;
for (const arg of process.argv.slice(2)) {
  if (arg === '--images-may-be-missing') imagesMayBeMissing = true;
  else if (arg === '--help' || arg === '-h') usage();
  else if (arg.startsWith('--')) usage(`unknown option ${arg}`);
  else files.push(arg);
}
if (files.length === 0) usage('no file given');

console.log(`glTF validator ${validator.version()}`);
let failed = 0;
for (const file of files) {
  if (!(await validateFile(file, imagesMayBeMissing))) failed += 1;
}
console.log(`validated: ${files.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
